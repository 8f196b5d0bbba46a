// The only file of the audio module that includes SDL.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/present/audio/Mixer.h"

namespace wompel {
namespace {

constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 128;

class SdlMixer : public Mixer {
public:
  explicit SdlMixer(Log& log) : log_(log) {}

  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      log_.warn(std::string("Audio: no sound device (") + SDL_GetError() + "); playing silently");
      return false;
    }
    if (Mix_OpenAudio(synth::kSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
      log_.warn(std::string("Audio: cannot open the sound device (") + Mix_GetError() + "); playing silently");
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    channels_ = Mix_AllocateChannels(kFirstChannels);
    owner_.assign(static_cast<std::size_t>(channels_), 0);
    opened_ = true;
    return true;
  }

  ~SdlMixer() override {
    for (std::thread& t : helpers_) t.join();
    if (!opened_) return;
    Mix_HaltChannel(-1);
    for (auto& [_, chunk] : chunks_) Mix_FreeChunk(chunk.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  VoiceId start(const ClipPtr& clip, float volume, float pitch, bool loop) override {
    if (!clip || clip->frames() == 0 || !(pitch > 0.01f)) return 0;
    VoiceId id = next_++;
    if (!clip->rendered() && !chunks_.count(chunkKey(clip, pitch))) {
      // Still being synthesised in the background: it starts once it is ready
      // instead of holding up the frame (the first scene's music).
      pending_.push_back({id, clip, volume, pitch, loop});
      // Its own render, so a clip the background pass does not know (or reaches late) comes too.
      if (std::find(rendering_.begin(), rendering_.end(), clip) == rendering_.end()) {
        rendering_.push_back(clip);
        helpers_.emplace_back([clip] { clip->samples(); });
      }
      return id;
    }
    return startNow(id, clip, volume, pitch, loop) ? id : 0;
  }

  void update() override {
    for (std::size_t i = 0; i < pending_.size();) {
      if (!pending_[i].clip->rendered()) {
        ++i;
        continue;
      }
      Pending p = std::move(pending_[i]);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      startNow(p.id, p.clip, p.volume, p.pitch, p.loop);
    }
  }

  void stop(VoiceId voice) override {
    std::erase_if(pending_, [voice](const Pending& p) { return p.id == voice; });
    int ch = channelOf(voice);
    if (ch >= 0) {
      Mix_HaltChannel(ch);
      owner_[static_cast<std::size_t>(ch)] = 0;
    }
  }

  void stopAll() override {
    pending_.clear();
    Mix_HaltChannel(-1);
    std::fill(owner_.begin(), owner_.end(), 0);
  }

  bool playing(VoiceId voice) const override { return isPending(voice) || channelOf(voice) >= 0; }

  void setVolume(VoiceId voice, float volume) override {
    for (Pending& p : pending_)
      if (p.id == voice) p.volume = volume;
    int ch = channelOf(voice);
    if (ch >= 0) Mix_Volume(ch, toMixVolume(volume));
  }

  bool isDevice() const override { return true; }

private:
  struct Chunk {
    std::vector<std::uint8_t> wav;
    Mix_Chunk* chunk = nullptr;
  };
  struct Pending {
    VoiceId id;
    ClipPtr clip;
    float volume, pitch;
    bool loop;
  };

  bool isPending(VoiceId voice) const {
    return std::any_of(pending_.begin(), pending_.end(), [voice](const Pending& p) { return p.id == voice; });
  }

  bool startNow(VoiceId id, const ClipPtr& clip, float volume, float pitch, bool loop) {
    Mix_Chunk* chunk = chunkFor(clip, pitch);
    if (!chunk) return false;
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 && channels_ < kMaxChannels) {  // all busy: grow once and retry
      channels_ = Mix_AllocateChannels(std::min(kMaxChannels, channels_ * 2));
      owner_.resize(static_cast<std::size_t>(channels_), 0);
      ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    }
    if (ch < 0 || ch >= channels_) {
      if (!warnedFull_) log_.warn("Audio: every channel is busy; a sound was dropped");
      warnedFull_ = true;
      return false;
    }
    Mix_Volume(ch, toMixVolume(volume));
    owner_[static_cast<std::size_t>(ch)] = id;
    return true;
  }

  static int toMixVolume(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
  }

  // A voice is live while its channel still plays it (a channel that finished
  // and was reused by another voice no longer counts).
  int channelOf(VoiceId voice) const {
    if (voice == 0) return -1;
    for (int ch = 0; ch < channels_; ++ch) {
      if (owner_[static_cast<std::size_t>(ch)] == voice) return Mix_Playing(ch) ? ch : -1;
    }
    return -1;
  }

  // One converted chunk per clip and pitch (pitch rounded to 1 %, which keeps the
  // random pitch spreads of the game to a handful of variants).
  static std::pair<const AudioClip*, int> chunkKey(const ClipPtr& clip, float pitch) {
    return {clip.get(), static_cast<int>(std::lround(pitch * 100.0f))};
  }
  Mix_Chunk* chunkFor(const ClipPtr& clip, float pitch) {
    auto id = chunkKey(clip, pitch);
    int key = id.second;
    if (auto it = chunks_.find(id); it != chunks_.end()) return it->second.chunk;
    const auto& pcm = clip->samples();
    Chunk c;
    c.wav = synth::encodeWav(key == 100 ? pcm : resampleForPitch(pcm, key / 100.0f), clip->sampleRate());
    SDL_RWops* rw = SDL_RWFromConstMem(c.wav.data(), static_cast<int>(c.wav.size()));
    c.chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!c.chunk) {
      log_.error("Audio: cannot prepare clip " + clip->name() + ": " + Mix_GetError());
      return nullptr;
    }
    c.wav.clear();  // SDL_mixer converted it into its own buffer
    c.wav.shrink_to_fit();
    held_.push_back(clip);  // the key holds a raw pointer: keep the clip alive
    return chunks_.emplace(id, std::move(c)).first->second.chunk;
  }

  Log& log_;
  bool opened_ = false;
  bool warnedFull_ = false;
  int channels_ = 0;
  std::vector<VoiceId> owner_;
  VoiceId next_ = 1;
  std::map<std::pair<const AudioClip*, int>, Chunk> chunks_;
  std::vector<Pending> pending_;
  std::vector<ClipPtr> rendering_;
  std::vector<std::thread> helpers_;
  std::vector<ClipPtr> held_;
};

}  // namespace

std::unique_ptr<Mixer> createSdlMixer(Log& log) {
  auto m = std::make_unique<SdlMixer>(log);
  if (!m->open()) return nullptr;
  return m;
}

std::unique_ptr<Mixer> createSdlMixerOnWorkerThread(Log& log) {
  std::unique_ptr<Mixer> m = createSdlMixer(log);
  SDL_TLSCleanup();  // SDL's per-thread data (its error text) of a thread SDL did not start
  return m;
}

}  // namespace wompel
