#pragma once
// The audio module's engine system: the clip library and the mixer (sound card,
// or headless timekeeping), plus the per-frame bookkeeping of audio sources.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/present/audio/AudioClip.h"
#include "platform/present/audio/Mixer.h"

namespace wompel {

class Engine;
class AudioSource;

class AudioSystem : public EngineSystem {
public:
  // headless: no sound card, voices keep time by the engine's unscaled clock.
  // Without headless, the sound card opens in the background (silent until
  // then) and a missing sound device falls back to the same timekeeping.
  AudioSystem(Engine& engine, bool headless);
  ~AudioSystem() override;

  // A clip by name (file name or alias); nullptr if unknown.
  ClipPtr clip(std::string_view name) const { return clips_.find(name); }
  ClipLibrary& clips() { return clips_; }
  Mixer& mixer() { return *mixer_; }
  // For tests: the headless mixer, or nullptr when the sound card is used.
  HeadlessMixer* headlessMixer() { return dynamic_cast<HeadlessMixer*>(mixer_.get()); }

  void afterLateUpdate(Engine&) override;

  // AudioSource registration (onEnable / onDisable).
  void attach(AudioSource* source);
  void detach(AudioSource* source);
  std::weak_ptr<void> aliveToken() const { return alive_; }

private:
  ClipLibrary clips_;
  std::unique_ptr<Mixer> mixer_;
  std::vector<AudioSource*> sources_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool renderClipsAfterFirstFrame_ = false;
};

}  // namespace wompel
