/*
 * Copies an entry's playback values to its AudioSource and starts or stops it. SetSource must come
 * first: without a source, Play and Stop do nothing.
 */
#include "audio/Sound.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <random>
#include <string_view>

#include "platform/GameObject.h"

namespace wompel {

void Sound::SetSource(AudioSource* _source) {
  source = _source;
  if (!_source) return;
  // Clip and loop are set only here, while volume and pitch are set anew by each Play.
  _source->clip = clip;
  _source->loop = loop;
}

bool Sound::isRestartProtected() const {
  AudioSource* s = source.get();
  if (!s) return false;
  std::string lower = s->gameObject().name();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::string_view, 6> kWords = {"verlang", "beschleu", "loop", "fall", "crash", "ingame"};
  return std::any_of(kWords.begin(), kWords.end(), [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

bool Sound::isPlaying() const {
  AudioSource* s = source.get();
  // One-shots are counted separately, so overlapping copies also count as playing.
  return s && (s->isPlaying() || s->oneShotsPlaying() > 0);
}

void Sound::Play() {
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_real_distribution<float> spread(-0.5f, 0.5f);
  const float v = spread(rng);
  Play(v, spread(rng));
}

void Sound::Play(float volumeSpread, float pitchSpread) {
  // A failing source must never take the request's caller down with it.
  try {
    AudioSource* s = source.get();
    if (!s) return;
    // With volume 0.7, randomVolume 0.1 and a spread of 0.5 this gives 0.7 * 1.05 = 0.735.
    s->volume = volume * (1 + randomVolume * volumeSpread);
    s->pitch = pitch * (1 + randomPitch * pitchSpread);
    if (isRestartProtected()) {
      // Leaves before the counter, so an ignored request is not counted as a start.
      if (s->isPlaying()) return;
      s->play();
    } else {
      s->playOneShot();
    }
    ++starts_;
  } catch (const std::exception&) {
  }
}

void Sound::Stop() {
  try {
    if (AudioSource* s = source.get()) s->stop();
  } catch (const std::exception&) {
  }
}

}  // namespace wompel
