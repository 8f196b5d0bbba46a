#include "platform/present/audio/AudioSystem.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/present/audio/AudioSource.h"

namespace wompel {

AudioSystem::AudioSystem(Engine& engine, bool headless)
    : clips_(engine.resources().assetDir(), engine.log()) {
  if (!headless) mixer_ = createSdlMixer(engine.log());
  if (mixer_) {
    clips_.renderInBackground();
  } else {
    // Real time, as a sound card would play: a paused game does not freeze sounds.
    mixer_ = std::make_unique<HeadlessMixer>([&engine] { return engine.time().unscaledTime(); });
  }
}

AudioSystem::~AudioSystem() {
  alive_.reset();
  mixer_->stopAll();
}

void AudioSystem::attach(AudioSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioSystem::detach(AudioSource* source) { std::erase(sources_, source); }

void AudioSystem::afterLateUpdate(Engine&) {
  mixer_->update();
  for (AudioSource* s : sources_) s->syncVoices();
}

}  // namespace wompel
