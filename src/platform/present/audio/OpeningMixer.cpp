// The sound card, opened on a worker thread: probing audio devices can take a
// tenth of a second (longer where there is none), which must not hold up the
// first frame. Until the device is open the game plays silently, the voices
// keeping time as the headless mixer does; then the loops still sounding (the
// music) move to the device, while one-shots that are over or half over are
// not replayed late. Without a device the stand-in stays, as headless.
#include <future>
#include <unordered_map>

#include "platform/present/audio/Mixer.h"

namespace wompel {
namespace {

class OpeningMixer : public Mixer {
public:
  OpeningMixer(Log& log, std::function<double()> clock) : standIn_(std::move(clock)) {
#ifdef __EMSCRIPTEN__
    // The browser's audio lives on the page's main thread (SDL reaches it only
    // from there), and opening it probes nothing: at once, here.
    std::promise<std::unique_ptr<Mixer>> opened;
    opened.set_value(createSdlMixerOnWorkerThread(log));
    opening_ = opened.get_future();
#else
    opening_ = std::async(std::launch::async, [&log] { return createSdlMixerOnWorkerThread(log); });
#endif
  }
  ~OpeningMixer() override {
    if (opening_.valid()) opening_.wait();
  }

  VoiceId start(const ClipPtr& clip, float volume, float pitch, bool loop) override {
    VoiceId inner = device_ ? device_->start(clip, volume, pitch, loop) : standIn_.start(clip, volume, pitch, loop);
    if (inner == 0) return 0;
    VoiceId id = next_++;
    voices_[id] = {inner, clip, volume, pitch, loop, device_ != nullptr};
    return id;
  }
  void stop(VoiceId voice) override {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    mixerOf(it->second).stop(it->second.inner);
    voices_.erase(it);
  }
  void stopAll() override {
    standIn_.stopAll();
    if (device_) device_->stopAll();
    voices_.clear();
  }
  bool playing(VoiceId voice) const override {
    auto it = voices_.find(voice);
    return it != voices_.end() && mixerOf(it->second).playing(it->second.inner);
  }
  void setVolume(VoiceId voice, float volume) override {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    it->second.volume = volume;
    mixerOf(it->second).setVolume(it->second.inner, volume);
  }
  bool isDevice() const override { return device_ != nullptr; }
  bool opening() const override { return opening_.valid(); }

  void update() override {
    if (opening_.valid() && opening_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      device_ = opening_.get();
      if (device_) moveLoopsToDevice();
    }
    if (device_) device_->update();
    std::erase_if(voices_, [this](const auto& kv) { return !mixerOf(kv.second).playing(kv.second.inner); });
  }

private:
  struct Voice {
    VoiceId inner;
    ClipPtr clip;
    float volume, pitch;
    bool loop;
    bool onDevice;
  };
  Mixer& mixerOf(const Voice& v) const { return v.onDevice ? *device_ : const_cast<HeadlessMixer&>(standIn_); }

  void moveLoopsToDevice() {
    for (auto& [id, v] : voices_) {
      if (v.onDevice || !standIn_.playing(v.inner)) continue;
      if (v.loop) {
        VoiceId inner = device_->start(v.clip, v.volume, v.pitch, true);
        standIn_.stop(v.inner);
        if (inner != 0) {
          v.inner = inner;
          v.onDevice = true;
        }
      }
    }
  }

  HeadlessMixer standIn_;
  std::future<std::unique_ptr<Mixer>> opening_;
  std::unique_ptr<Mixer> device_;
  std::unordered_map<VoiceId, Voice> voices_;
  VoiceId next_ = 1;
};

}  // namespace

std::unique_ptr<Mixer> openDeviceMixerInBackground(Log& log, std::function<double()> clock) {
  return std::make_unique<OpeningMixer>(log, std::move(clock));
}

}  // namespace wompel
