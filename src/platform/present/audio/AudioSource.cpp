/*
 * Turns a component's fields into mixer voices and keeps their ids, one in main_ and the others in
 * oneShots_. The playback methods first go through audio(), which caches the AudioSystem with a
 * weak token, so calls after its destruction do nothing. Enabling attaches the source, and the
 * system then calls syncVoices() once a frame to pass on the volume and forget ended voices;
 * disabling or destroying it stops them and detaches.
 */
#include "platform/present/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/present/audio/AudioSystem.h"

namespace wompel {
namespace {
float safeVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
float safePitch(float p) { return std::isfinite(p) ? std::clamp(p, 0.05f, 8.0f) : 1.0f; }
}  // namespace

AudioSystem* AudioSource::audio(bool lookUp) const {
  // Once bound, the engine is not asked again, and an expired token means the system is gone. A
  // failed lookup leaves bound_ false, so the next call with lookUp tries again.
  if (bound_) return systemAlive_.expired() ? nullptr : system_;
  if (!lookUp) return nullptr;
  system_ = engine().system<AudioSystem>();
  if (system_) {
    systemAlive_ = system_->aliveToken();
    bound_ = true;
  }
  return system_;
}

ClipPtr AudioSource::resolve(AudioClipRef& ref) {
  if (ref.clip) return ref.clip;
  if (ref.name.empty()) return nullptr;
  AudioSystem* a = audio();
  if (!a) return nullptr;
  ref.clip = a->clip(ref.name);
  // warned_ holds the last name reported, so replaying one missing clip logs once, though the clip
  // is looked up again on each call.
  if (!ref.clip && warned_ != ref.name) {
    warned_ = ref.name;
    engine().log().error("Audio: unknown clip \"" + ref.name + "\" on " + gameObject().path());
  }
  return ref.clip;
}

ClipPtr AudioSource::resolvedClip() { return resolve(clip); }

void AudioSource::play() {
  AudioSystem* a = audio();
  if (!a) return;
  if (main_) a->mixer().stop(main_);
  main_ = 0;
  if (ClipPtr c = resolve(clip)) main_ = a->mixer().start(c, safeVolume(volume), safePitch(pitch), loop);
}

void AudioSource::playOneShot(const AudioClipRef& which, float volumeScale) {
  AudioSystem* a = audio();
  if (!a) return;
  AudioClipRef ref = which;
  ClipPtr c = which.empty() ? resolve(clip) : resolve(ref);
  if (!c) return;
  std::erase_if(oneShots_, [&](VoiceId v) { return !a->mixer().playing(v); });
  // A source volume of 0.5 scaled by 3 gives 1.5, clamped to 1; a NaN scale gives silence.
  float v = safeVolume(volume * (std::isfinite(volumeScale) ? volumeScale : 0.0f));
  if (VoiceId id = a->mixer().start(c, v, safePitch(pitch), false)) oneShots_.push_back(id);
}

void AudioSource::stop() {
  AudioSystem* a = audio(false);
  if (!a) return;
  if (main_) a->mixer().stop(main_);
  for (VoiceId v : oneShots_) a->mixer().stop(v);
  main_ = 0;
  oneShots_.clear();
}

bool AudioSource::isPlaying() const {
  AudioSystem* a = audio();
  return a && main_ && a->mixer().playing(main_);
}

int AudioSource::oneShotsPlaying() const {
  AudioSystem* a = audio();
  if (!a) return 0;
  return static_cast<int>(std::count_if(oneShots_.begin(), oneShots_.end(), [&](VoiceId v) { return a->mixer().playing(v); }));
}

void AudioSource::syncVoices() {
  AudioSystem* a = audio();
  if (!a) return;
  Mixer& m = a->mixer();
  if (main_) {
    if (m.playing(main_)) m.setVolume(main_, safeVolume(volume));
    else main_ = 0;
  }
  std::erase_if(oneShots_, [&](VoiceId v) { return !m.playing(v); });
}

void AudioSource::onEnable() {
  if (AudioSystem* a = audio()) a->attach(this);
  if (playOnAwake) play();
}

void AudioSource::onDisable() {
  stop();
  if (AudioSystem* a = audio(false)) a->detach(this);
}

void AudioSource::onDestroy() {
  stop();
  if (AudioSystem* a = audio(false)) a->detach(this);
}

}  // namespace wompel
