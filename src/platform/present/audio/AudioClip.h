#pragma once
// Audio clips: sounds synthesised from the recipes in assets/audio, found by
// name (file name or one of the recipe's aliases).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Fields.h"
#include "platform/present/audio/Synth.h"

namespace wompel {

class Log;

class AudioClip {
public:
  // Rendered from the recipe on first use of samples().
  AudioClip(std::string name, synth::Recipe recipe);
  // Ready-made PCM (mono, 16 bit).
  AudioClip(std::string name, std::vector<std::int16_t> pcm, int sampleRate = synth::kSampleRate,
            bool loopsSeamlessly = false);

  const std::string& name() const { return name_; }
  // Seconds at pitch 1.
  float length() const { return static_cast<float>(static_cast<double>(frames_) / sampleRate_); }
  std::size_t frames() const { return frames_; }
  int sampleRate() const { return sampleRate_; }
  bool loopsSeamlessly() const { return loops_; }
  bool isSong() const { return song_; }

  // Renders once; concurrent callers wait for the one render. Thread-safe.
  const std::vector<std::int16_t>& samples() const;
  bool rendered() const { return rendered_.load(); }

private:
  std::string name_;
  std::unique_ptr<synth::Recipe> recipe_;
  std::size_t frames_ = 0;
  int sampleRate_ = synth::kSampleRate;
  bool loops_ = false, song_ = false;
  mutable std::once_flag once_;
  mutable std::vector<std::int16_t> pcm_;
  mutable std::atomic<bool> rendered_{false};
};

using ClipPtr = std::shared_ptr<const AudioClip>;

// All clips of an asset folder. Broken recipe files are logged and left out;
// they never stop the game.
class ClipLibrary {
public:
  ClipLibrary(const std::string& assetDir, Log& log);
  ~ClipLibrary();
  ClipLibrary(const ClipLibrary&) = delete;
  ClipLibrary& operator=(const ClipLibrary&) = delete;

  // By exact name, else ignoring ASCII case; nullptr if unknown.
  ClipPtr find(std::string_view name) const;
  void add(const ClipPtr& clip, const std::vector<std::string>& aliases = {});
  std::vector<std::string> names() const;
  // Renders every clip on a worker thread (short sounds first), so the first
  // play of a 30-second song does not stall a frame.
  void renderInBackground();

private:
  Log& log_;
  std::map<std::string, ClipPtr, std::less<>> byName_;
  std::vector<ClipPtr> all_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
};

// A clip named in a scene file ("clip": "jump"); resolved through the audio
// system when it is first played.
struct AudioClipRef {
  std::string name;
  ClipPtr clip;  // set once resolved (or given directly)

  AudioClipRef() = default;
  AudioClipRef(std::string n) : name(std::move(n)) {}
  AudioClipRef(ClipPtr c) : name(c ? c->name() : std::string()), clip(std::move(c)) {}
  bool empty() const { return name.empty() && !clip; }
};

template <>
struct FieldTraits<AudioClipRef> {
  static constexpr std::string_view kind = "audio clip name";
  static void read(const Json& j, AudioClipRef& v, FieldReader&) {
    if (j.is_null()) {
      v = {};
      return;
    }
    if (!j.is_string()) detail::wrongKind("an audio clip name", j);
    v = AudioClipRef(j.get<std::string>());
  }
  static Json write(const AudioClipRef& v) { return v.empty() ? Json(nullptr) : Json(v.name); }
  static void copy(const AudioClipRef& src, AudioClipRef& dst, const CopyMap&) { dst = src; }
};

}  // namespace wompel
