// Sound recipes: parse checks everything up front, so any text is either a
// RecipeError or a recipe that renders (as long as it says) without fault.
// Only recipes up to a few seconds are rendered, to keep runs quick.
#include "FuzzSupport.h"
#include "platform/present/audio/Synth.h"

using namespace wompel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const synth::Recipe recipe = synth::Recipe::parse(fuzz::asText(data, size), "fuzz.json");
    if (recipe.lengthSamples() > 4 * synth::kSampleRate) return 0;
    const std::vector<std::int16_t> pcm = recipe.render();
    if (pcm.size() != recipe.lengthSamples()) fuzz::fail("rendered length differs from the recipe's");
    if (synth::encodeWav(pcm).size() != 44 + 2 * pcm.size()) fuzz::fail("wave file size");
  } catch (const synth::RecipeError&) {
  }
  return 0;
}
