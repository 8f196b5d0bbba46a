/*
 * Checks how a list of arguments turns into either a set of options or an error text. The tests
 * hand parseCommandLine the arguments without the program name; most look at ok() first, since the
 * option values mean something only after a successful parse. Later tests carry the options on
 * into a Config through applyTo and search the usage text for the flags. The paths and scene names
 * are plain strings here: no game is started.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace wompel {
namespace {

TEST(CommandLine, ReadsEveryFlagInBothForms) {
  // The two spellings, "--frames=600" and "--scene levelTrier", are mixed in one call, so a flag
  // that swallowed its neighbour would upset the values after it. "--after-frames 0" is allowed
  // because --screenshot is there as well.
  const auto result = parseCommandLine(
      {"--headless", "--scene", "levelTrier", "--frames=600", "--dump-settings", "--data-dir", "/tmp/d",
       "--config=/tmp/c.json", "--screenshot", "shot.png", "--after-frames", "0", "--autopilot",
       "--fullscreen", "--window", "800x600", "--renderer=software", "--help"});
  ASSERT_TRUE(result.ok()) << result.error;
  const CommandLine& o = result.options;
  EXPECT_TRUE(o.headless && o.dumpSettings && o.autopilot && o.fullscreen && o.help);
  EXPECT_EQ(o.scene, "levelTrier");
  EXPECT_EQ(o.frames, 600);
  EXPECT_EQ(o.dataDir, "/tmp/d");
  EXPECT_EQ(o.configFile, "/tmp/c.json");
  EXPECT_EQ(o.screenshot, "shot.png");
  EXPECT_EQ(o.afterFrames, 0);
  EXPECT_EQ(o.window, (WindowSize{800, 600}));
  EXPECT_EQ(o.renderer, "software");
}

TEST(CommandLine, TheAutopilotTakesAnOptionalDriver) {
  struct Case {
    std::vector<std::string> args;
    const char* driver;
    const char* scene;
  } cases[] = {
      {{"--autopilot"}, "expert", ""},
      {{"--autopilot", "novice", "--scene", "levelTrier"}, "novice", "levelTrier"},
      {{"--autopilot=novice"}, "novice", ""},
      {{"--autopilot", "expert"}, "expert", ""},
      {{"--autopilot", "--scene", "levelMainz"}, "expert", "levelMainz"},
  };
  // The word after --autopilot is taken as the driver only if it is one. In the last case the next
  // word is "--scene", so the driver stays "expert" and levelMainz still arrives as the scene.
  for (const auto& c : cases) {
    const auto result = parseCommandLine(c.args);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(result.options.autopilot);
    EXPECT_EQ(result.options.autopilotDriver, c.driver) << c.args.size();
    EXPECT_EQ(result.options.scene, c.scene);
  }
  // A word that is no driver is an argument of its own, and refused as such.
  EXPECT_NE(parseCommandLine({"--autopilot", "rookie"}).error.find("unexpected argument \"rookie\""), std::string::npos);
  // With the equals sign the word can only belong to --autopilot, so the error names the permitted
  // drivers instead of an unexpected argument.
  EXPECT_NE(parseCommandLine({"--autopilot=rookie"}).error.find("expert or novice"), std::string::npos);
}

TEST(CommandLine, NoArgumentsMeansDefaults) {
  const auto result = parseCommandLine(std::vector<std::string>{});
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result.options.headless);
  // Frames and window must be recognisable as not given, so that no number has to stand for
  // "absent".
  EXPECT_FALSE(result.options.frames);
  EXPECT_FALSE(result.options.window);
}

TEST(CommandLine, BadInputGivesAClearError) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{"--fly"}, "unknown option \"--fly\""},
      {{"levelTrier"}, "unexpected argument"},
      {{"--scene"}, "--scene needs NAME"},
      {{"--scene="}, "--scene needs a non-empty"},
      {{"--frames", "0"}, "--frames"},
      {{"--frames", "-3"}, "--frames"},
      {{"--frames", "12x"}, "--frames"},
      {{"--frames", "99999999999"}, "--frames"},
      {{"--after-frames", "5"}, "--after-frames needs --screenshot"},
      {{"--window", "800"}, "--window"},
      {{"--window", "10x10"}, "--window"},
      {{"--window", "800x"}, "--window"},
      {{"--window", "x600"}, "--window"},
      {{"--headless=1"}, "takes no value"},
      {{"--renderer", "opengl"}, "--renderer needs auto, software or gpu"},
      {{"-x"}, "unknown option"},
  };
  // Only a part of each message is compared, which leaves the rest of the wording free. "12x" must
  // fail as a whole rather than count as 12, 99999999999 is beyond 32 bits, and "10x10" is well
  // formed but still refused.
  for (const auto& c : cases) {
    const auto result = parseCommandLine(c.args);
    EXPECT_FALSE(result.ok()) << c.args[0];
    EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
  }
}

TEST(CommandLine, OverridesTheConfiguration) {
  Config config;
  config.dataDir = "/from/config";
  // The capital X separates width and height just as the small one does: "1024X768" gives 1024 and
  // 768.
  parseCommandLine({"--fullscreen", "--window", "1024X768", "--data-dir", "/from/cli", "--renderer", "gpu"})
      .options.applyTo(config);
  EXPECT_EQ(config.dataDir, "/from/cli");
  EXPECT_EQ(config.renderer, "gpu");
  EXPECT_TRUE(config.fullscreen);
  EXPECT_EQ(config.windowWidth, 1024);
  EXPECT_EQ(config.windowHeight, 768);

  EXPECT_EQ(parseCommandLine({"--config", "/x/c.json"}).options.configPath(), "/x/c.json");

  Config untouched;
  untouched.fullscreen = true;
  untouched.renderer = "software";
  parseCommandLine(std::vector<std::string>{}).options.applyTo(untouched);
  EXPECT_TRUE(untouched.fullscreen);  // absent flags leave the config alone
  EXPECT_EQ(untouched.renderer, "software");
}

TEST(CommandLine, UsageNamesEveryFlag) {
  const std::string usage = usageText("wompelcar");
  // The list is kept by hand; a further flag is checked only once it is added here.
  for (const char* flag : {"--headless", "--scene", "--frames", "--dump-settings", "--data-dir", "--config",
                           "--screenshot", "--after-frames", "--autopilot", "--fullscreen", "--window", "--renderer", "--help"}) {
    EXPECT_NE(usage.find(flag), std::string::npos) << flag;
  }
}

}  // namespace
}  // namespace wompel
