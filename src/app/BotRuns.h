#pragma once
// Bot runs: the autopilot drives a level headless from a fresh start, and the
// run becomes that level's opponent of last resort on every score server. The
// same pass measures what the server needs to check runs on the level (start,
// finish, pickups). tools/botruns writes both into assets/ghosts; a test keeps
// the shipped files in step with the level scenes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wompel {

// What a level scene says about itself (no race needed).
struct LevelSurvey {
  std::string scene;    // e.g. "levelBrauerei"
  std::string level;    // the server level identifier as the game sends it, e.g. "Saarbruecken1"
  int levelIndex = -1;  // 0..8
  float startX = 0, startY = 0;
  float finishX = 0, finishY = 0;
  int64_t pickupPoints = 0;  // bottles and hop cones
  int bottleOpeners = 0;
};

struct BotRunResult {
  LevelSurvey survey;
  bool finished = false;  // the completion screen came up
  std::string ghost;      // the run's ghost text (bare car)
  std::string inputs;     // what the score server needs to run it again (RaceInputs)
  int64_t samples = 0;
  int32_t points = 0;     // the raw final score of the run
  float fastestStep = 0;  // the largest forward move between two samples
  std::string error;      // why there is no run
};

// The level scenes of assets/scenes/build.json, in their order there.
std::vector<std::string> levelScenesOfBuild(const std::string& assetDir, std::string& error);

// Loads the scene headless and reads start, finish and pickups.
std::optional<LevelSurvey> surveyLevel(const std::string& assetDir, const std::string& scene, std::string& error);

// Drives the level with the autopilot until the completion screen (or gives up
// after `maxSeconds` of race). The ghost text begins with `waitSamples` samples
// standing at the start: the bot leaves the line that much later.
BotRunResult recordBotRun(const std::string& assetDir, const std::string& scene, int waitSamples = 0,
                          float maxSeconds = 600);

// The bot's nickname for a level index: "Wompel-Bot#0001" for index 0.
std::string botNickname(int levelIndex);

}  // namespace wompel
