// Records one autopilot run per level scene of assets/scenes/build.json and
// writes what the score servers need into assets/ghosts:
//   <Level>.txt   the bot's ghost text, the opponent when no player's run fits
//   <Level>.inputs the race's inputs, from which the score server runs it again
//   levels.json   per level: start, finish, pickup points, bottle openers, the
//                 speed and length limits of the run checks, the bot's entry
// Rerun after a level changes: tools/botruns/record.sh
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/BotRuns.h"
#include "data/LevelCatalogue.h"

namespace {

// A player may be faster than the bot on some stretch; twice its fastest step
// still tells driving from a teleport.
constexpr float kStepMargin = 2.0f;

// The bot leaves the start line this many samples (1.5 s) late: a race driven
// as well as the autopilot drives is won, not tied.
constexpr int kBotWaitSamples = 75;

double rounded(double v) { return std::round(v * 1000) / 1000; }

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string assets = argc > 1 ? argv[1] : WOMPEL_SOURCE_ASSET_DIR;
  std::string error;
  const auto scenes = wompel::levelScenesOfBuild(assets, error);
  if (!error.empty() || scenes.empty()) {
    std::cerr << "botruns: " << (error.empty() ? "no level scenes in build.json" : error) << "\n";
    return 1;
  }
  nlohmann::ordered_json levels = nlohmann::ordered_json::array();
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& scene : scenes) {
    const wompel::BotRunResult r = wompel::recordBotRun(assets, scene, kBotWaitSamples);
    if (!r.finished) {
      std::cerr << "botruns: " << r.error << "\n";
      return 1;
    }
    const wompel::LevelSurvey& s = r.survey;
    const double maxStep = kStepMargin * r.fastestStep;
    const auto minSamples = static_cast<int64_t>(std::ceil((s.finishX - s.startX) / maxStep));
    const std::string file = wompel::levelName(s.levelIndex) + ".txt";
    const std::string inputsFile = wompel::levelName(s.levelIndex) + ".inputs";
    nlohmann::ordered_json l;
    l["level"] = s.level;
    l["scene"] = s.scene;
    l["start"] = {rounded(s.startX), rounded(s.startY)};
    l["finish"] = {rounded(s.finishX), rounded(s.finishY)};
    l["pickupPoints"] = s.pickupPoints;
    l["bottleOpeners"] = s.bottleOpeners;
    l["maxStepForward"] = rounded(maxStep);
    l["minSamples"] = minSamples;
    l["bot"] = {{"nickname", wompel::botNickname(s.levelIndex)}, {"points", r.points}, {"ghost", file},
                {"inputs", inputsFile}, {"samples", r.samples}};
    levels.push_back(l);
    files.emplace_back(file, r.ghost);
    files.emplace_back(inputsFile, r.inputs);
    std::cout << s.scene << ": " << r.samples << " samples, " << r.points << " points\n";
  }
  const fs::path dir = fs::path(assets) / "ghosts";
  fs::create_directories(dir);
  for (const auto& [file, text] : files) std::ofstream(dir / file, std::ios::binary) << text << "\n";
  nlohmann::ordered_json out;
  out["sampleSeconds"] = 0.02;
  out["levels"] = levels;
  std::ofstream(dir / "levels.json") << out.dump(1) << "\n";
  std::cout << "wrote " << (dir / "levels.json").string() << "\n";
  return 0;
}
