#pragma once
// One named entry of the audio manager: a clip, its playback values and the
// source that plays it.
#include <string>

#include "platform/Fields.h"
#include "platform/Ref.h"
#include "platform/present/audio/AudioClip.h"
#include "platform/present/audio/AudioSource.h"

namespace wompel {

class Sound {
public:
  std::string name;          // what callers ask for (exact, case-sensitive)
  AudioClipRef clip;
  bool loop = true;
  float volume = 0.7f;
  float pitch = 1;
  float randomVolume = 0.1f;  // width of the random spread around volume
  float randomPitch = 0.1f;
  Ref<AudioSource> source;    // made by the manager at start-up

  static void fields(FieldList<Sound>& f) {
    f.add("name", &Sound::name)
        .add("clip", &Sound::clip)
        .add("loop", &Sound::loop)
        .add("volume", &Sound::volume)
        .add("pitch", &Sound::pitch)
        .add("randomVolume", &Sound::randomVolume)
        .add("randomPitch", &Sound::randomPitch)
        .add("source", &Sound::source);
  }

  void SetSource(AudioSource* _source);
  // Plays with fresh random spreads.
  void Play();
  // volumeSpread and pitchSpread are uniform draws in [-0.5, 0.5].
  void Play(float volumeSpread, float pitchSpread);
  void Stop();
  // Restart-protected entries start only when not already sounding; the others
  // overlap a new copy on every request. Decided by the source object's name.
  bool isRestartProtected() const;
  bool isPlaying() const;
  // How often Play actually started the clip (diagnostics and tests).
  int startCount() const { return starts_; }

private:
  int starts_ = 0;
};

}  // namespace wompel
