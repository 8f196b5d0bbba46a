#pragma once
// Sound synthesiser: turns a small JSON recipe (tones, chirps, filtered noise,
// clicks, or a looping song of note tracks and drum patterns) into 16-bit mono
// PCM at 44.1 kHz. Pure code without SDL, so it runs the same headless.
// The recipe format is described in docs/audio.md.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wompel::synth {

inline constexpr int kSampleRate = 44100;

// A recipe that cannot be read; the message names the source and the key.
class RecipeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct RecipeData;

class Recipe {
public:
  // Parses and checks everything up front (unknown keys, wrong kinds, values out
  // of range), so render() cannot fail later. Throws RecipeError.
  static Recipe parse(std::string_view jsonText, std::string_view sourceName);

  // Extra names the clip answers to besides its file name.
  const std::vector<std::string>& aliases() const;
  // A song that repeats seamlessly (its tails wrap around to the start).
  bool loops() const;
  double lengthSeconds() const;
  std::size_t lengthSamples() const;
  // Heavier recipes (songs) are worth rendering in the background.
  bool isSong() const;

  std::vector<std::int16_t> render() const;

private:
  std::shared_ptr<const RecipeData> data_;
};

// Encodes mono PCM as a RIFF/WAVE file image (used by the mixer and by tools).
std::vector<std::uint8_t> encodeWav(const std::vector<std::int16_t>& samples, int sampleRate = kSampleRate);

}  // namespace wompel::synth
