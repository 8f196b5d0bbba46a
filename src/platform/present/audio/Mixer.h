#pragma once
// Voices: clips being heard. The SDL_mixer backend plays them on the sound card;
// the headless one only keeps time, with the same answers to playing().
//
// Both run in real (unscaled) time: pausing the game (time scale 0) does not
// stop a sound, just as a sound card keeps playing. Pitch p plays a clip p times
// faster, so it lasts length / p.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/present/audio/AudioClip.h"

namespace wompel {

class Log;

using VoiceId = std::uint64_t;  // 0 = none

class Mixer {
public:
  virtual ~Mixer() = default;
  // Starts the clip; 0 if it cannot be played (no clip, no free channel).
  virtual VoiceId start(const ClipPtr& clip, float volume, float pitch, bool loop) = 0;
  virtual void stop(VoiceId voice) = 0;
  virtual void stopAll() = 0;
  virtual bool playing(VoiceId voice) const = 0;
  // Takes effect at once on a sounding voice.
  virtual void setVolume(VoiceId voice, float volume) = 0;
  virtual bool isDevice() const = 0;
  // True while the sound card is still being opened in the background.
  virtual bool opening() const { return false; }
  // Once per frame: voices waiting for their clip to be synthesised start when it is.
  virtual void update() {}
};

// Keeps time with a clock (seconds); nothing is heard.
class HeadlessMixer : public Mixer {
public:
  explicit HeadlessMixer(std::function<double()> clock);
  VoiceId start(const ClipPtr& clip, float volume, float pitch, bool loop) override;
  void stop(VoiceId voice) override;
  void stopAll() override;
  bool playing(VoiceId voice) const override;
  void setVolume(VoiceId voice, float volume) override;
  bool isDevice() const override { return false; }

  struct Voice {
    ClipPtr clip;
    double start = 0, end = 0;  // end < 0: loops until stopped
    float volume = 1, pitch = 1;
  };
  // Voices still sounding (tests look at volume and pitch).
  const Voice* find(VoiceId voice) const;
  int soundingCount() const;

private:
  void prune() const;
  std::function<double()> clock_;
  mutable std::unordered_map<VoiceId, Voice> voices_;
  VoiceId next_ = 1;
};

// The sound card through SDL_mixer. create() returns nullptr (with a log line)
// when no audio device can be opened; the caller then falls back to headless.
std::unique_ptr<Mixer> createSdlMixer(Log& log);
// The same, called on a worker thread that ends afterwards.
std::unique_ptr<Mixer> createSdlMixerOnWorkerThread(Log& log);
// The same, opened on a worker thread so the first frame need not wait for it:
// silent until the device is open (voices keep time by `clock`), then looping
// voices move to the device. Without a device it keeps time like the headless one.
std::unique_ptr<Mixer> openDeviceMixerInBackground(Log& log, std::function<double()> clock);

// Stretches mono PCM to play at `pitch` (linear interpolation); used where the
// backend has no pitch control of its own.
std::vector<std::int16_t> resampleForPitch(const std::vector<std::int16_t>& pcm, float pitch);

}  // namespace wompel
