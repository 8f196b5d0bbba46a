/*
 * Runs a clip by a clock in seconds, from which update derives the frame that drawVideo later
 * paints. Most entry points call syncClip first, because the public clip name can be reassigned at
 * any time and the loaded data must follow it. Clock and frame describe the same position, so code
 * that moves one also sets the other. Sound goes through an AudioSource on the same object and is
 * started and stopped beside the picture, not slaved to its clock.
 */
#include "platform/present/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/Engine.h"
#include "platform/present/Camera.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/VideoDraw.h"
#include "platform/present/audio/AudioSource.h"

namespace wompel {

namespace {
constexpr long kSoundTrack = 0;
}

void VideoPlayer::syncClip() {
  // The name is remembered before the lookup, so a missing clip is looked up once, not on each
  // call.
  if (clip == loadedName_) return;
  loadedName_ = clip;
  auto* rs = engine().system<RenderSystem>();
  data_ = (rs && !clip.empty()) ? rs->videos().get(clip) : nullptr;
  frame_ = 0;
  clock_ = 0;
  if (playing_) {
    stopSound();
    startSound();
  }
}

VideoClipPtr VideoPlayer::clipData() {
  syncClip();
  return data_;
}

long VideoPlayer::frameCount() {
  syncClip();
  return data_ ? data_->frameCount : 0;
}

float VideoPlayer::frameRate() {
  syncClip();
  return data_ ? data_->frameRate : 0;
}

void VideoPlayer::setParameter(const std::string& name, const std::string& value) {
  for (VideoParam& p : parameters) {
    if (p.name == name) {
      p.value = value;
      return;
    }
  }
  parameters.push_back({name, value});
}

void VideoPlayer::play() {
  syncClip();
  if (playing_) return;
  if (data_ && frame_ >= data_->frameCount - 1) {
    // Played to the end before: a new play starts over.
    frame_ = 0;
    clock_ = 0;
  }
  playing_ = true;
  startSound();
}

void VideoPlayer::pause() {
  playing_ = false;
  stopSound();
}

void VideoPlayer::stop() {
  playing_ = false;
  frame_ = 0;
  clock_ = 0;
  stopSound();
}

void VideoPlayer::setFrame(long f) {
  syncClip();
  if (!data_) return;
  long count = data_->frameCount;
  // Jumping exactly to the last frame lets a looping clip run on; anything past it ends playback
  // even when looping.
  if (f >= count - 1) {
    frame_ = count - 1;
    if (!isLooping || f >= count) {
      playing_ = false;
      stopSound();
    }
  } else {
    frame_ = std::max(0L, f);
  }
  // Moves the clock along, or the next update would jump back: frame 45 at 30 frames per second is
  // 1.5 s.
  clock_ = double(frame_) / data_->frameRate;
}

void VideoPlayer::update() {
  syncClip();
  if (!playing_ || !data_) return;
  float dt = std::min(engine().time().unscaledDeltaTime(), engine().time().maximumDeltaTime());
  clock_ += dt;
  // The small addition keeps a product that rounds to just under a whole number, as after
  // setFrame, from showing the previous frame.
  long f = static_cast<long>(std::floor(clock_ * data_->frameRate + 1e-6));
  long count = data_->frameCount;
  if (f >= count - 1) {
    if (isLooping && count > 1) {
      // Keeps the overshoot: with 60 frames at 30 per second, 2.05 s becomes 0.05 s, frame 1. On
      // the last frame itself the remainder changes nothing, so that frame gets its full time.
      clock_ = std::fmod(clock_, double(count) / data_->frameRate);
      f = static_cast<long>(std::floor(clock_ * data_->frameRate)) % count;
    } else {
      f = count - 1;  // hold the last frame
      playing_ = false;
    }
  }
  frame_ = f;
}

void VideoPlayer::onEnable() {
  if (auto* rs = engine().system<RenderSystem>()) rs->addVideo(this);
  if (playOnAwake) {
    // Disabling keeps the position, so without this play would resume midway.
    stop();
    play();
  }
}

void VideoPlayer::onDisable() {
  if (auto* rs = engine().system<RenderSystem>()) rs->removeVideo(this);
  playing_ = false;
  stopSound();
}

void VideoPlayer::startSound() {
  if (!audioEnabled_ || !data_ || data_->sound.empty() || !gameObject().activeInHierarchy()) return;
  AudioSource* src = gameObject().getComponent<AudioSource>();
  if (!src) src = gameObject().addComponent<AudioSource>();
  if (!src) return;
  src->clip = AudioClipRef(data_->sound);
  src->loop = false;
  src->volume = audioVolume_;
  src->play();
}

void VideoPlayer::stopSound() {
  if (!data_ || data_->sound.empty()) return;
  // The AudioSource may have been given another clip since; the name check leaves that one alone.
  if (AudioSource* src = gameObject().getComponent<AudioSource>(); src && src->clip.name == data_->sound) src->stop();
}

void VideoPlayer::applyVolume() {
  if (!data_ || data_->sound.empty()) return;
  if (AudioSource* src = gameObject().getComponent<AudioSource>(); src && src->clip.name == data_->sound)
    src->volume = audioVolume_;
}

void VideoPlayer::enableAudioTrack(int track, bool on) {
  if (track != kSoundTrack) return;
  audioEnabled_ = on;
  if (!on) stopSound();
}

void VideoPlayer::setDirectAudioVolume(int track, float volume) {
  if (track != kSoundTrack) return;
  audioVolume_ = std::isnan(volume) ? 0 : clampf(volume, 0, 1);
  applyVolume();
}

// Uses the assigned clip name without loading it, so the key changes as soon as clip does.
std::string VideoPlayer::stillKey() const {
  std::string key = clip + "@" + std::to_string(frame_) + "/" + std::to_string(targetCameraAlpha);
  for (const VideoParam& p : parameters) key += "|" + p.name + "=" + p.value;
  return key;
}

Camera* VideoPlayer::resolvedCamera() {
  if (Camera* c = targetCamera.get()) return c;
  return Camera::main(engine());
}

void VideoPlayer::drawVideo(Painter& painter, RenderSystem& rs, Rect screenRect) {
  syncClip();
  if (!data_ || targetCameraAlpha <= 0) return;
  std::map<std::string, std::string> params;
  std::string scene = engine().scenes().activeScene().name();
  params["scene"] = scene;
  // "Level12" gives "12"; "Level" alone or "Menu" stays whole.
  params["level"] = scene.rfind("Level", 0) == 0 && scene.size() > 5 ? scene.substr(5) : scene;
  // Filled in last, so a parameter called "level" or "scene" overrides the automatic text.
  for (const VideoParam& p : parameters) params[p.name] = p.value;
  drawVideoFrame(painter, rs.sprites(), rs.text(), *data_, static_cast<int>(frame_), screenRect,
                 clampf(targetCameraAlpha, 0, 1), params);
}

}  // namespace wompel
