#include "platform/present/audio/AudioSystem.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/present/audio/AudioSource.h"

namespace wompel {

AudioSystem::AudioSystem(Engine& engine, bool headless)
    : clips_(engine.resources().assetDir(), engine.log()), renderClipsAfterFirstFrame_(!headless) {
  // Real time, as a sound card would play: a paused game does not freeze sounds.
  auto clock = [&engine] { return engine.time().unscaledTime(); };
  if (headless) {
    mixer_ = std::make_unique<HeadlessMixer>(clock);
  } else {
    mixer_ = openDeviceMixerInBackground(engine.log(), clock);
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

void AudioSystem::afterLateUpdate(Engine& engine) {
  // Synthesising every clip ahead waits until the first frame is on the screen;
  // what that frame plays is made on demand.
  if (renderClipsAfterFirstFrame_ && engine.time().frameCount() >= 2) {
    renderClipsAfterFirstFrame_ = false;
    clips_.renderInBackground();
  }
  mixer_->update();
  for (AudioSource* s : sources_) s->syncVoices();
}

}  // namespace wompel
