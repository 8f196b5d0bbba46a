/*
 * Keeps voices as start and end times on a clock instead of playing them, and erases ended ones
 * only when playing(), find() or soundingCount() asks. resampleForPitch stands apart and works on
 * samples.
 */
#include <algorithm>
#include <cmath>

#include "platform/present/audio/Mixer.h"

namespace wompel {

HeadlessMixer::HeadlessMixer(std::function<double()> clock) : clock_(std::move(clock)) {}

VoiceId HeadlessMixer::start(const ClipPtr& clip, float volume, float pitch, bool loop) {
  // Written as a negation so that a NaN pitch is refused too.
  if (!clip || clip->frames() == 0 || !(pitch > 0.01f)) return 0;
  Voice v;
  v.clip = clip;
  v.start = clock_();
  // A 2 s clip at pitch 0.5 ends 4 s after its start; prune() passes over the -1 of a loop.
  v.end = loop ? -1.0 : v.start + clip->length() / pitch;
  v.volume = volume;
  v.pitch = pitch;
  VoiceId id = next_++;
  voices_.emplace(id, std::move(v));
  return id;
}

void HeadlessMixer::stop(VoiceId voice) { voices_.erase(voice); }
void HeadlessMixer::stopAll() { voices_.clear(); }

void HeadlessMixer::prune() const {
  double now = clock_();
  std::erase_if(voices_, [now](const auto& kv) { return kv.second.end >= 0 && now >= kv.second.end; });
}

bool HeadlessMixer::playing(VoiceId voice) const { return find(voice) != nullptr; }

const HeadlessMixer::Voice* HeadlessMixer::find(VoiceId voice) const {
  prune();
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

int HeadlessMixer::soundingCount() const {
  prune();
  return static_cast<int>(voices_.size());
}

void HeadlessMixer::setVolume(VoiceId voice, float volume) {
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.volume = volume;
}

std::vector<std::int16_t> resampleForPitch(const std::vector<std::int16_t>& pcm, float pitch) {
  if (pcm.empty() || !(pitch > 0.01f) || std::abs(pitch - 1.0f) < 1e-4f) return pcm;
  // At pitch 2, 100 samples become 50 and output 10 reads input 20. At pitch 1.5, output 1 lies
  // halfway between inputs 1 and 2.
  auto n = static_cast<std::size_t>(std::floor(static_cast<double>(pcm.size()) / pitch));
  std::vector<std::int16_t> out(std::max<std::size_t>(n, 1));
  for (std::size_t i = 0; i < out.size(); ++i) {
    double src = i * static_cast<double>(pitch);
    auto k = static_cast<std::size_t>(src);
    double f = src - static_cast<double>(k);
    // Past the end both neighbours become the last sample.
    double a = pcm[std::min(k, pcm.size() - 1)], b = pcm[std::min(k + 1, pcm.size() - 1)];
    out[i] = static_cast<std::int16_t>(std::lround(a + (b - a) * f));
  }
  return out;
}

}  // namespace wompel
