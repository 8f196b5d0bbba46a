#pragma once
// A sound emitter on an object: one main voice (play() restarts it) and any
// number of overlapping one-shots (playOneShot). Disabling or removing the
// component stops everything it plays.
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/present/audio/AudioClip.h"
#include "platform/present/audio/Mixer.h"

namespace wompel {

class AudioSystem;

class AudioSource : public Component {
public:
  AudioClipRef clip;
  bool loop = false;
  float volume = 1.0f;  // 0..1; changes reach sounding voices by the end of the frame
  float pitch = 1.0f;   // playback speed; applies to voices started after the change
  // Starts the clip whenever the component becomes enabled (off by default, so a
  // source made at run time stays quiet until asked).
  bool playOnAwake = false;

  WOMPEL_COMPONENT(AudioSource)
  static void fields(FieldList<AudioSource>& f) {
    f.add("clip", &AudioSource::clip)
        .add("loop", &AudioSource::loop)
        .add("volume", &AudioSource::volume)
        .add("pitch", &AudioSource::pitch)
        .add("playOnAwake", &AudioSource::playOnAwake);
  }

  // Starts the clip from the beginning, cutting the running main voice.
  void play();
  // Plays a clip once more on top of whatever sounds (the source's clip when
  // none is given); volumeScale multiplies the source's volume.
  void playOneShot(const AudioClipRef& clip = {}, float volumeScale = 1.0f);
  // Stops the main voice and every one-shot.
  void stop();
  // For UI calls (a volume slider): clamped to 0..1.
  void setVolume(float v) { volume = v < 0 ? 0 : v > 1 ? 1 : v; }
  // The main voice (play()) is sounding; one-shots do not count.
  bool isPlaying() const;
  // One-shots still sounding.
  int oneShotsPlaying() const;
  // The resolved clip, or nullptr (unknown name or no audio system).
  ClipPtr resolvedClip();

  // AudioSystem bookkeeping.
  void syncVoices();

protected:
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

private:
  // The system, looked up once; nullptr once it is gone (engine teardown), so a
  // late onDestroy never touches a dead system.
  AudioSystem* audio(bool lookUp = true) const;
  ClipPtr resolve(AudioClipRef& ref);
  mutable AudioSystem* system_ = nullptr;
  mutable std::weak_ptr<void> systemAlive_;
  mutable bool bound_ = false;
  VoiceId main_ = 0;
  std::vector<VoiceId> oneShots_;
  std::string warned_;
};

}  // namespace wompel
