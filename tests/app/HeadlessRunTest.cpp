// The game program run headless, the way checks and scripts drive it:
// wompelcar --headless --scene NAME --frames N --dump-settings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessRunner.h"
#include "data/ScratchFolder.h"
#include "version/Version.h"

namespace wompel {
namespace {

using testing::ScratchFolder;
using testing::readFile;
using testing::writeFile;

// The two streams are kept apart because scripts read the settings from standard output, while
// messages belong on the error stream.
struct Outcome {
  int code = 0;
  std::string out;
  std::string err;
};

// Googletest builds a new fixture for each test, so each starts with an empty folder. Several runs
// within one test share it, and settings, config and log carry over from one to the next.
class HeadlessRun : public ::testing::Test {
protected:
  // Every run keeps its config and data in the scratch folder, never in the user's home.
  Outcome run(std::vector<std::string> args) {
    // Appended to the test's own arguments, so a test must not end its list with a flag that still
    // waits for a value.
    args.insert(args.end(), {"--data-dir", folder_.path().string(), "--config", (folder_ / "config.json").string()});
    std::ostringstream out, err;
    Outcome r;
    r.code = runGame("wompelcar", args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  // The program's standard output must be exactly one settings document.
  static nlohmann::json settingsDocument(const Outcome& r) {
    // With exceptions turned off, text that is not JSON comes back as a discarded value, which the
    // next check reports along with the output.
    nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << r.out;
    // Two entries and both names present leave no room for a third key.
    EXPECT_TRUE(doc.is_object() && doc.size() == 2 && doc.contains("ints") && doc.contains("texts")) << r.out;
    return doc;
  }
  // Has to come before run(), which reads the file. It replaces the whole configuration.
  void goOffline() { writeFile(folder_ / "config.json", R"({ "offline": true })"); }

  ScratchFolder folder_;
};

TEST_F(HeadlessRun, DemoSceneForAHundredFramesPrintsTheStoredSettings) {
  // A negative amount and a text that is itself JSON with escaped quotes: both must come through
  // loading, a hundred frames and the dump unchanged.
  writeFile(folder_ / "settings.json",
            R"({"ints":{"ValdoreckWompelCarCurrentMoney":-250},"texts":{"CurrentGhost":"{\"ghost\":\"\"}"}})");
  // The default configuration: the embedded score server starts as well.
  Outcome r = run({"--headless", "--scene", "demo_core", "--frames", "100", "--dump-settings"});
  ASSERT_EQ(r.code, 0) << r.err;
  nlohmann::json doc = settingsDocument(r);
  EXPECT_EQ(doc["ints"]["ValdoreckWompelCarCurrentMoney"], -250);
  EXPECT_EQ(doc["texts"]["CurrentGhost"], "{\"ghost\":\"\"}");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "wompelcar.log"));
}

TEST_F(HeadlessRun, DamagedSettingsFileIsSetAsideLoggedAndTheRunStartsFromDefaults) {
  goOffline();
  writeFile(folder_ / "settings.json", "{\"ints\":{\"ValdoreckWompelCarCurrentMoney\":12");
  // The scene name in capitals finds the same scene as "demo_core".
  Outcome r = run({"--headless", "--scene", "DEMO_CORE", "--frames", "3", "--dump-settings"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Nothing is salvaged from the cut-off file, not even the 12 that could still be made out.
  EXPECT_EQ(settingsDocument(r), nlohmann::json::parse(R"({"ints":{},"texts":{}})"));
  EXPECT_NE(readFile(folder_ / "wompelcar.log").find("settings.json is damaged"), std::string::npos);
  bool setAside = false;
  // What follows the prefix differs from run to run, so only the beginning of the name is
  // compared.
  for (const std::string& name : folder_.entries()) setAside |= name.starts_with("settings.json.damaged-");
  EXPECT_TRUE(setAside);
}

TEST_F(HeadlessRun, DumpWithoutFramesOnlyReads) {
  goOffline();
  writeFile(folder_ / "settings.json", R"({"ints":{"isRevenge":1},"texts":{}})");
  // Without --headless and --frames the dump alone is a complete job: read, print, quit.
  Outcome r = run({"--dump-settings"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(settingsDocument(r)["ints"]["isRevenge"], 1);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "wompelcar.log"));  // no engine was started
}

TEST_F(HeadlessRun, VersionNamesTheProgramAndItsVersionAndQuits) {
  const Outcome r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.starts_with(std::string("wompelcar ") + kVersion)) << r.out;
  // The first line break is also the last character. The check before it matters, since with empty
  // output both sides would be npos and agree.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(HeadlessRun, BadArgumentsAndUnknownScenesFailWithAMessage) {
  goOffline();
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // Code 2 stands for arguments that cannot be parsed, code 1 for a run that was asked for
  // correctly but failed.
  const Case cases[] = {
      {{"--frames", "many"}, 2, "--frames"},
      {{"--bogus"}, 2, "--bogus"},
      {{"--headless", "--scene", "NoSuchScene", "--frames", "1"}, 1, "NoSuchScene"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A failed run leaves standard output empty, so a script never takes half an answer for
    // settings.
    EXPECT_TRUE(r.out.empty());
  }
}

TEST_F(HeadlessRun, WithoutASceneTheGameStartsInTheFirstSceneWithMusicAndSoundsOn) {
  goOffline();
  // All three values start out as the opposite of what is expected below, so the result can only
  // come from the start of the game.
  writeFile(folder_ / "settings.json",
            R"({"ints":{"ValdoreckWompelCarMusic":0,"ValdoreckWompelCarSounds":0},)"
            R"("texts":{"ValdoreckWompelCarHasRecentlyPlayed":"True"}})");
  Outcome r = run({"--headless", "--frames", "3", "--dump-settings"});
  ASSERT_EQ(r.code, 0) << r.err;
  nlohmann::json doc = settingsDocument(r);
  EXPECT_EQ(doc["ints"]["ValdoreckWompelCarMusic"], 1);
  EXPECT_EQ(doc["ints"]["ValdoreckWompelCarSounds"], 1);
  EXPECT_EQ(doc["texts"]["ValdoreckWompelCarHasRecentlyPlayed"], "False");
}

TEST_F(HeadlessRun, AnalyticsEventsLandAsJsonLinesInTheDataFolder) {
  goOffline();
  Outcome r = run({"--headless", "--scene", "levelBrauerei", "--autopilot", "--frames", "20"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(readFile(folder_ / "analytics.jsonl"));
  std::vector<std::string> events;
  for (std::string line; std::getline(lines, line);) {
    // A damaged line is discarded rather than thrown, and then fails the object check with its
    // text shown.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object() && j.contains("time")) << line;
    events.push_back(j.value("event", ""));
  }
  // Twenty frames are enough for the start of the race and too few for its end. The event carries
  // the level's name without "level".
  EXPECT_EQ(events, std::vector<std::string>{"started Brauerei"});
}

TEST_F(HeadlessRun, EachDriverEndsItsRaceWithOneOutcomeLine) {
  goOffline();
  for (const char* driver : {"novice", "expert"}) {
    SCOPED_TRACE(driver);
    // No --frames here: the run has to end by itself once the race is over.
    Outcome r = run({"--headless", "--autopilot", driver, "--scene", "levelBrauerei"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string log = readFile(folder_ / "wompelcar.log");
    const auto at = log.rfind("autopilot: ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at, log.find('\n', at) - at), "autopilot: Brauerei finished, 5 lives left");
    // The search from the front finds the same place as rfind did from the back, so there is just
    // one such line.
    EXPECT_EQ(log.find("autopilot: "), at) << "one line only";
    // Both drivers write to the same log, and the first one's line would break the count for the
    // second.
    std::filesystem::remove(folder_ / "wompelcar.log");
  }
}

TEST_F(HeadlessRun, RaceLoopDrivesFromTheMapIntoTheLevelRestartsAndGoesThroughTheMapEverySecondRace) {
  goOffline();
  EXPECT_NE(run({"--race-loop", "--headless"}).code, 0);  // only with the autopilot
  // Started on the map, as the window bench's memory run is: the loop drives into the first level.
  Outcome r = run({"--headless", "--autopilot", "--race-loop", "--scene", "MapScene", "--frames", "22000"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string log = readFile(folder_ / "wompelcar.log");
  const auto first = log.find("Race loop: race 1 ended, starting again");
  const auto second = log.find("Race loop: race 2 ended, back through the map");
  // A third race ends only after the way back from the map into the level.
  const auto third = log.find("Race loop: race 3 ended, starting again");
  // ASSERT rather than EXPECT, because a missing line gives npos, the largest value, and the order
  // checks below would then mislead.
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  ASSERT_NE(third, std::string::npos) << log;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
}

}  // namespace
}  // namespace wompel
