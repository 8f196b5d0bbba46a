/*
 * Turns a level scene into a recorded autopilot run plus the facts measured from the scene itself.
 * levelScenesOfBuild picks the scenes that are race levels, and surveyLevel loads one and reads it
 * without racing. recordBotRun calls surveyLevel first, then drives the scene in a second
 * HeadlessLevel and packs what the IngameManager recorded into text. Failures travel as text, in
 * an error argument or in BotRunResult::error with finished left false.
 */
#include "app/BotRuns.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/HeadlessLevel.h"
#include "data/GameTags.h"
#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "net/protocol/GhostText.h"
#include "net/protocol/TextRules.h"
#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/device/DeviceModule.h"
#include "race/Autopilot.h"
#include "race/Collectible.h"
#include "race/EndLevel.h"
#include "race/IngameManager.h"

namespace wompel {

// Index 12 gives "#0013": the number is one higher than the index and padded to at least four
// digits.
std::string botNickname(int levelIndex) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "#%04d", levelIndex + 1);
  return std::string(names::kBotName) + suffix;
}

std::vector<std::string> levelScenesOfBuild(const std::string& assetDir, std::string& error) {
  // A bad entry ends the reading but keeps the scenes found before it, so a caller has to look at
  // error and not only at whether the list is empty.
  std::vector<std::string> scenes;
  std::ifstream in(assetDir + "/scenes/build.json");
  if (!in) {
    error = "cannot read " + assetDir + "/scenes/build.json";
    return scenes;
  }
  try {
    const auto list = nlohmann::json::parse(in);
    for (const auto& entry : list) {
      const std::string scene = entry.get<std::string>();
      // A negative levelIndex means the scene is not a race level, so other scenes of the build
      // are dropped without an error.
      if (levelIndex(raceLevelName(scene)) >= 0) scenes.push_back(scene);
    }
  } catch (const std::exception& e) {
    error = "build.json: " + std::string(e.what());
  }
  return scenes;
}

std::optional<LevelSurvey> surveyLevel(const std::string& assetDir, const std::string& scene, std::string& error) {
  HeadlessLevel h(assetDir, false);
  if (!h.load(scene, error)) return std::nullopt;
  IngameManager* race = h.race();
  if (!race || !race->startPoint) {
    error = scene + ": no race manager with a start point";
    return std::nullopt;
  }
  LevelSurvey s;
  s.scene = h.engine->scenes().activeScene().name();
  const std::string name = raceLevelName(s.scene);
  s.levelIndex = levelIndex(name);
  // Keyed as the game sends it, umlauts written out: the server compares exactly.
  s.level = replaceUmlaute(serverLevelId(name, race->levelVersion));
  const Vec3 start = race->startPoint->transform().position();
  s.startX = start.x;
  s.startY = start.y;
  bool finish = false;
  h.engine->forEachObject([&](GameObject& o) {
    // The first object with an EndLevel sets the finish; later ones are ignored.
    if (!finish && o.getComponent<EndLevel>()) {
      const Vec3 at = o.transform().position();
      s.finishX = at.x;
      s.finishY = at.y;
      finish = true;
    }
    for (Collectible* c : o.getComponents<Collectible>()) {
      // Each collectible counts once, by the first flag that matches. Hop cones weigh double: a
      // cone of value 5 adds 10 points, a bottle of value 5 adds 5. Openers are counted, not
      // scored.
      if (c->isBottle) s.pickupPoints += c->value;
      else if (c->isHopfendolde) s.pickupPoints += 2 * static_cast<int64_t>(c->value);
      else if (c->isBottleopener) s.bottleOpeners += 1;
    }
    return true;
  });
  if (!finish) {
    error = scene + ": no finish line";
    return std::nullopt;
  }
  return s;
}

BotRunResult recordBotRun(const std::string& assetDir, const std::string& scene, int waitSamples, float maxSeconds) {
  BotRunResult r;
  // Surveying first means a scene without a start point or finish line fails here, before any time
  // goes into driving it.
  auto survey = surveyLevel(assetDir, scene, r.error);
  if (!survey) return r;
  r.survey = *survey;

  HeadlessLevel h(assetDir, true);
  if (!h.load(scene, r.error)) return r;
  IngameManager* race = h.race();
  if (!race) {
    r.error = scene + ": no race manager";
    return r;
  }
  // Frames of 1/60 s, as the game's headless runs; physics steps of 0.02 s.
  const int limit = static_cast<int>((maxSeconds + 30) * 60);
  // The frame limit ends a run that neither finishes nor loses: with 600 seconds it is (600 + 30)
  // * 60 = 37800 frames.
  for (int i = 0; i < limit && !race->completionscreenShown && !race->isGameOver; ++i) h.engine->runFrame(1.0f / 60.0f);
  if (!race->completionscreenShown) {
    r.error = scene + (race->isGameOver ? ": the bot lost all its lives" : ": the bot did not reach the finish");
    return r;
  }
  r.finished = true;
  std::vector<Vec3> positions = race->ghostPositionList;
  std::vector<Quat> rotations = race->ghostRotationList;
  // Position and rotation number i belong to the same sample, so both lists grow by the same
  // count. With two waiting samples, positions A, B become A, A, A, B.
  if (!positions.empty() && waitSamples > 0) {
    positions.insert(positions.begin(), static_cast<size_t>(waitSamples), positions.front());
    rotations.insert(rotations.begin(), static_cast<size_t>(waitSamples), rotations.front());
  }
  r.samples = static_cast<int64_t>(positions.size());
  r.ghost = buildGhostText(positions, rotations, 0, 0, 0, 0);
  RaceInputs inputs = race->raceInputs;
  inputs.lead = waitSamples;
  r.inputs = writeRaceInputs(inputs);
  // The score is read back from the level's high score entry, so it is this run's score only while
  // those settings start without a higher one.
  r.points = h.settings.getInt(highscoreKey(raceLevelName(r.survey.scene)));
  // Works on the list without the waiting samples, which would only add steps of zero. For x
  // values 0, 0.4, 0.9, 0.7 the result is 0.5; backward moves are negative and never beat the
  // initial 0.
  for (size_t i = 1; i < race->ghostPositionList.size(); ++i)
    r.fastestStep = std::max(r.fastestStep, race->ghostPositionList[i].x - race->ghostPositionList[i - 1].x);
  return r;
}

}  // namespace wompel
