// Recipes: every shipped one renders clean PCM; broken ones fail with a clear message.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Log.h"
#include "platform/present/audio/AudioClip.h"
#include "platform/present/audio/Mixer.h"
#include "platform/present/audio/Synth.h"

using namespace wompel;
namespace fs = std::filesystem;

namespace {

// Checks the audio recipes from JSON text to finished samples: the shipped ones are rendered and
// measured, broken ones must be refused with a message that helps to find the mistake, and the
// clip library must find sounds by name. The shipped recipes come from the folder in
// WOMPEL_ASSET_DIR or, when that is not set, from the one compiled in. Samples are 16-bit at 44100
// per second, and stats() boils them down to the few figures that the limits in the tests are set
// against.
fs::path assetAudio() {
  const char* env = std::getenv("WOMPEL_ASSET_DIR");
  return fs::path(env ? env : WOMPEL_SOURCE_ASSET_DIR) / "audio";
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Mixed units: peak and meanStep are in raw sample steps, while mean and rms are fractions of full
// scale, 32768.
struct Stats {
  int peak = 0;
  double mean = 0, rms = 0, meanStep = 0;
};

// Needs at least two samples, since it divides by the size and by the size less one.
Stats stats(const std::vector<std::int16_t>& pcm) {
  Stats s;
  double sum = 0, sq = 0, steps = 0;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    // Widened to int first, because the magnitude of -32768 does not fit into 16 bits.
    s.peak = std::max(s.peak, std::abs(static_cast<int>(pcm[i])));
    sum += pcm[i];
    sq += static_cast<double>(pcm[i]) * pcm[i];
    if (i) steps += std::abs(pcm[i] - pcm[i - 1]);
  }
  s.mean = sum / pcm.size() / 32768.0;
  s.rms = std::sqrt(sq / pcm.size()) / 32768.0;
  // The average jump between neighbouring samples, the yardstick for the loop seam: with a mean
  // step of 100, first and last sample must lie less than 8 * 100 + 64 = 864 apart.
  s.meanStep = steps / (pcm.size() - 1);
  return s;
}

}  // namespace

TEST(AudioSynth, EveryShippedRecipeRendersCleanPcmOfItsLength) {
  int count = 0;
  for (auto& e : fs::directory_iterator(assetAudio())) {
    if (e.path().extension() != ".json") continue;
    ++count;
    SCOPED_TRACE(e.path().filename().string());
    synth::Recipe r = synth::Recipe::parse(readFile(e.path()), e.path().filename().string());
    auto pcm = r.render();
    // Stops the test here on a wrong length, before the samples are measured and their ends are
    // read.
    ASSERT_EQ(pcm.size(), r.lengthSamples());
    EXPECT_NEAR(pcm.size() / 44100.0, r.lengthSeconds(), 1e-9);
    Stats s = stats(pcm);
    EXPECT_GT(s.rms, 0.01) << "silent";
    // Full scale is 32767, so this leaves about one percent of headroom.
    EXPECT_LT(s.peak, 32400) << "too close to clipping";
    EXPECT_LT(std::abs(s.mean), 0.002) << "DC offset";
    if (r.loops()) {
      EXPECT_GE(r.lengthSeconds(), 20.0);
      EXPECT_LE(r.lengthSeconds(), 40.0);
      // The loop seam is no bigger a step than the music makes anyway.
      EXPECT_LT(std::abs(pcm.back() - pcm.front()), 8 * s.meanStep + 64);
    } else {
      // Sounds start and end at silence: no click when they begin or stop.
      EXPECT_LT(std::abs(pcm.front()), 200);
      EXPECT_LT(std::abs(pcm.back()), 200);
    }
  }
  // Without a lower bound the test would pass on a folder with no recipes in it, as the loop would
  // check nothing.
  EXPECT_GE(count, 20);
}

TEST(AudioSynth, EverySoundNameOfTheGameFindsAClip) {
  Log log;
  log.setEchoToStderr(false);
  // The library takes the asset root and finds the audio folder below it by itself, hence the
  // parent path.
  ClipLibrary lib(assetAudio().parent_path().string(), log);
  for (const char* name : {"LoopLandkarte", "ingame", "LoopWerkstatt", "click", "jump", "salto", "landen",
                           "crashHolz", "crashSoft", "crashMetall", "fallen", "beschleunigung", "verlangsamung",
                           "wompelEinsammeln", "flaschenöffner", "workshopFarbe", "workshopMontage",
                           "workshopBezahlen", "workshopDemontage", "workshopEntfärben", "videoIntro",
                           "videoOutro", "videoGameOver", "videoSplash", "videoMultiIntro", "videoMultiOutro"}) {
    ClipPtr c = lib.find(name);
    ASSERT_TRUE(c) << name;
    EXPECT_GT(c->length(), 0.02f) << name;
  }
  EXPECT_TRUE(lib.find("ingame")->loopsSeamlessly());
  EXPECT_FALSE(lib.find("jump")->loopsSeamlessly());
  // An unknown name gives an empty pointer, not an exception.
  EXPECT_FALSE(lib.find("no such sound"));
}

TEST(AudioSynth, SongTailsWrapAroundToTheStart) {
  // One long note in the last beat of a loop must ring on at the start.
  auto r = synth::Recipe::parse(R"({"tempo": 120, "bars": 1, "tracks": [
      {"instrument": {"envelope": {"release": 0.4}}, "gate": 1, "notes": "-:3 A4:1"}]})", "t");
  auto pcm = r.render();
  // One bar of four beats at tempo 120 lasts 2 s, which is 88200 samples. The loop keeps exactly
  // that length; the release of the note does not extend it.
  ASSERT_EQ(pcm.size(), 88200u);
  // The first three beats are rests, so sound here can only be the tail: the note ends with the
  // bar, and its release of 0.4 s covers the first 17640 samples after the wrap.
  Stats head = stats({pcm.begin() + 100, pcm.begin() + 4000});
  EXPECT_GT(head.rms, 0.01);
  // A jingle (no loop) gets a tail instead.
  auto j = synth::Recipe::parse(R"({"loop": false, "tempo": 120, "bars": 1, "tracks": [{"notes": "A4:4"}]})", "j");
  // The four beats alone last exactly 2 s, so anything longer is the tail added at the end.
  EXPECT_GT(j.lengthSeconds(), 2.0);
  EXPECT_FALSE(j.loops());
}

TEST(AudioSynth, BrokenRecipesFailWithTheSourceAndKey) {
  struct Case {
    const char* json;
    const char* mentions;
  };
  // Each entry pairs a recipe with a piece of the message it must cause. Misspelled keys are
  // reported with their path. The number 1e999 is too large for a double and already fails as
  // JSON, and 512 bars at tempo 30 come to 2048 beats of 2 s, or 4096 s, which is over the limit.
  const Case cases[] = {
      {R"({"layers": [ {"type": "tone", )", "not valid JSON"},
      {R"([1, 2])", "expected an object"},
      {R"({"layers": [{"type": "tone", "freq": 1e999}]})", "not valid JSON"},
      {R"({"format": 1})", "either \"layers\""},
      {R"({"layers": [], "tracks": []})", "either \"layers\""},
      {R"({"layers": []})", "non-empty"},
      {R"({"layers": [{"type": "tone", "lenght": 0.2}]})", "layers[0].lenght: unknown key"},
      {R"({"layers": [{"type": "bell"}]})", "unknown layer type \"bell\""},
      {R"({"layers": [{"type": "tone", "freq": "high"}]})", "layers[0].freq: expected a number"},
      {R"({"layers": [{"type": "tone", "freq": -5}]})", "outside"},
      {R"({"layers": [{"type": "tone", "wave": "sawtooth"}]})", "unknown value \"sawtooth\""},
      {R"({"layers": [{"type": "tone", "partials": [[0, 1]]}]})", "partials[0]"},
      {R"({"layers": [{"type": "noise", "filter": {"type": "lowpass", "freq": 1e9}}]})", "filter.freq"},
      {R"({"layers": [{"type": "tone", "envelope": {"atack": 0.1}}]})", "envelope.atack: unknown key"},
      {R"({"tracks": [{"notes": "C4 H4"}]})", "unknown note \"H4\""},
      {R"({"tracks": [{"notes": "C4:zwei"}]})", "bad length"},
      {R"({"tracks": [{"notes": ""}]})", "no notes"},
      {R"({"tracks": [{"drum": "cowbell", "pattern": "x..."}]})", "unknown value \"cowbell\""},
      {R"({"tracks": [{"drum": "kick", "pattern": "x?.."}]})", "unknown step"},
      {R"({"tempo": 30, "bars": 512, "tracks": [{"notes": "C4"}]})", "limit"},
      {R"({"format": 2, "layers": [{"type": "tone"}]})", "format"},
      {R"({"aliases": "jump", "layers": [{"type": "tone"}]})", "aliases"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      synth::Recipe::parse(c.json, "broken.json");
      // Reached only if parse() did not throw. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const synth::RecipeError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find("broken.json"), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.mentions), std::string::npos) << msg;
    }
  }
}

TEST(AudioSynth, LibrarySkipsBrokenFilesAndKeepsTheRest) {
  Log log;
  log.setEchoToStderr(false);
  // Attached before the library is built, because the broken files are reported while it loads.
  LogCapture capture(log);
  ClipLibrary lib(std::string(WOMPEL_TEST_DATA_DIR) + "/audio/mixed", log);
  ASSERT_TRUE(lib.find("good"));
  // Compares pointers: a second name leads to the same clip, not to a copy. The next line shows
  // that upper and lower case do not matter.
  EXPECT_EQ(lib.find("beep"), lib.find("good"));
  EXPECT_EQ(lib.find("GOOD"), lib.find("good"));
  EXPECT_FALSE(lib.find("typo"));
  EXPECT_FALSE(lib.find("cut"));
  EXPECT_TRUE(capture.contains("typo.json: layers[0].lenght: unknown key"));
  EXPECT_TRUE(capture.contains("cut.json: not valid JSON"));
  // A missing folder is a warning, not a failure.
  ClipLibrary none("/nonexistent-wompel-assets", log);
  // The library is still usable, just empty.
  EXPECT_TRUE(none.names().empty());
  EXPECT_TRUE(capture.contains("no recipe folder"));
}

TEST(AudioSynth, PitchResamplingChangesTheLength) {
  std::vector<std::int16_t> pcm(1000, 100);
  // The length is divided by the pitch: 1000 / 2 = 500, and 1000 / 0.5 = 2000.
  EXPECT_EQ(resampleForPitch(pcm, 2.0f).size(), 500u);
  EXPECT_EQ(resampleForPitch(pcm, 0.5f).size(), 2000u);
  EXPECT_EQ(resampleForPitch(pcm, 1.0f).size(), 1000u);
}
