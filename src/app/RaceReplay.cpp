/*
 * Turns a bot's race into a record file and checks such a file by running its inputs again in a
 * fresh headless level. Recording lets the autopilot drive, then takes points, inputs and ghost
 * text from the race manager. A re-run gets past the intro, restores the recorded clock and runs
 * the same frames at the same lengths, while an engine system feeds in the recorded events;
 * replayRace gives that system the frame number before each frame. A check passes only when points
 * and ghost text both match.
 */
#include "app/RaceReplay.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/HeadlessLevel.h"
#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "net/protocol/GhostJson.h"
#include "platform/EngineSystem.h"
#include "platform/Input.h"
#include "race/Autopilot.h"
#include "race/IngameManager.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

namespace {

using Event = RaceInputs::Event;

// How long the intro may take before the race must have started (it is
// skipped, so a few frames are enough; the limit only ends a broken scene).
constexpr int kIntroFrames = 3000;
// With the limit of 3000 frames this allows 50 seconds of game time for the intro.
constexpr float kIntroFrameSeconds = 1.0f / 60.0f;

void tapKey(Engine& engine, Key key) {
  engine.input().setKey(key, true);
  engine.input().setKey(key, false);  // down for this frame, not held
}

// Feeds the recorded inputs to the race at the points of the frame where the
// game met them: the jump and pause controls and the keys at the frame's
// start (where the UI and the keyboard come in), the autopilot after the
// frame step.
class InputReplay : public EngineSystem {
public:
  explicit InputReplay(const RaceInputs& inputs) : inputs_(inputs) {}

  std::int64_t frame = -1;  // index of the frame now running; -1 while the intro runs
  Ref<IngameManager> race;

  void beginFrame(Engine& engine) override {
    if (frame < 0) {
      // The intro does not reach the race: skipped once (again each frame
      // would hold it three frames before its end).
      if (!introSkipped_) tapKey(engine, Key::F6);
      introSkipped_ = true;
      return;
    }
    forEachEventNow([&](Event e) {
      switch (e) {
        case Event::JumpButton:
          if (WompelCarMovement* c = car()) c->pressJump(WompelCarMovement::JumpFrom::Button);
          break;
        case Event::Pause:
          if (IngameManager* m = race.get()) m->showPauseMenu();
          break;
        case Event::Resume:
          if (IngameManager* m = race.get()) m->resume();
          break;
        case Event::JumpKey: tapKey(engine, Key::Space); break;
        case Event::EscapeKey: tapKey(engine, Key::Escape); break;
        case Event::SkipVideo: tapKey(engine, Key::F6); break;
        // Left to afterUpdate, which looks at the same events later in the frame; acting here too
        // would jump twice.
        case Event::JumpAfterUpdate: break;
      }
    });
  }

  void afterUpdate(Engine&) override {
    if (frame < 0) return;
    forEachEventNow([&](Event e) {
      if (e != Event::JumpAfterUpdate) return;
      if (WompelCarMovement* c = car()) c->pressJump(WompelCarMovement::JumpFrom::AfterUpdate);
    });
  }

private:
  // The events are in frame order (parseRaceInputs checks it).
  template <class F>
  void forEachEventNow(F&& f) {
    // Binary search for the first event of this frame, then on while the number matches. With
    // events at frames 4, 9, 9 and 12, frame 9 yields the two in the middle and frame 10 yields
    // nothing.
    const auto first = std::lower_bound(inputs_.events.begin(), inputs_.events.end(), frame,
                                        [](const RaceInputs::Input& i, std::int64_t at) { return i.frame < at; });
    for (auto it = first; it != inputs_.events.end() && it->frame == frame; ++it) f(it->event);
  }
  WompelCarMovement* car() {
    IngameManager* m = race.get();
    return m ? m->car() : nullptr;
  }
  // A reference, not a copy: the inputs must outlive the engine that holds this system. In
  // replayRace they belong to the caller and the engine is a local, so they do.
  const RaceInputs& inputs_;
  bool introSkipped_ = false;
};

// Both callers run this before load, so the parts are in the settings when the scene comes in. It
// also switches multiplayer off; challenge() switches it on again where there is an opponent.
void equip(HeadlessLevel& h, const GhostEquipment& eq) {
  h.settings.setInt(keys::CurrentWheels, eq.wheels);
  h.settings.setInt(keys::CurrentSpoiler, eq.spoiler);
  h.settings.setInt(keys::CurrentExhaust, eq.exhaust);
  h.settings.setInt(keys::CurrentSkin, eq.skin);
  h.settings.setInt(keys::IsMultiplayerActive, 0);
  h.settings.setInt(keys::IsRevenge, 0);
}

// A challenge against `opponent` (a Ghost record), set before the race starts.
void challenge(HeadlessLevel& h, IngameManager& race, const std::string& opponent) {
  if (opponent.empty()) return;
  h.settings.setInt(keys::IsMultiplayerActive, 1);
  race.presetOpponent = opponent;
}

// The points the game posts: the raw score, in a challenge with its bonus or penalty.
std::int32_t postedPoints(const IngameManager& race) {
  const std::int32_t raw = race.calculateScore();
  if (!race.isMultiplayer) return raw;
  // challengeResult needs a string to fill; only the points it returns are used.
  std::string text;
  return race.challengeResult(raw, text);
}

// Works on copies, so the race's own lists stay as they are. A lead repeats the first sample at
// the front: 100 samples with a lead of 3 become 103, the first four alike. A lead of zero or less
// adds nothing.
std::string ghostOf(const IngameManager& race, const GhostEquipment& eq, std::int64_t lead) {
  std::vector<Vec3> positions = race.ghostPositionList;
  std::vector<Quat> rotations = race.ghostRotationList;
  if (!positions.empty() && lead > 0) {
    positions.insert(positions.begin(), static_cast<size_t>(lead), positions.front());
    rotations.insert(rotations.begin(), static_cast<size_t>(lead), rotations.front());
  }
  return buildGhostText(positions, rotations, eq.wheels, eq.spoiler, eq.exhaust, eq.skin);
}

}  // namespace

// The samples are all default values, since only their number counts. The number must not be
// negative, as the cast to size_t would make it huge; replayRace calls this only above zero.
std::string opponentOfLength(std::int64_t samples) {
  const std::vector<Vec3> positions(static_cast<size_t>(samples));
  const std::vector<Quat> rotations(static_cast<size_t>(samples));
  Ghost g;
  g.success = true;
  g.nickname = "Gegner#0";
  g.ghost = buildGhostText(positions, rotations, 0, 0, 0, 0);
  return writeGhostRecord(g);
}

ReplayOutcome replayRace(const std::string& assetDir, const std::string& scene, const GhostEquipment& equipment,
                         const RaceInputs& inputs) {
  ReplayOutcome out;
  HeadlessLevel h(assetDir, false);
  equip(h, equipment);
  if (!h.load(scene, out.error)) return out;
  Engine& engine = *h.engine;
  Ref<IngameManager> race(h.race());
  if (!race) {
    out.error = "the level has no race manager";
    return out;
  }
  // Only the opponent's length reaches the race: who reaches the end first.
  if (inputs.opponentSamples > 0) challenge(h, *race, opponentOfLength(inputs.opponentSamples));
  // Added after load, which runs a frame of its own, so the single key tap that skips the intro
  // falls into the first intro frame and not into the loading one.
  auto* replay = engine.emplaceSystem<InputReplay>(inputs);
  replay->race = race;
  for (int i = 0; i < kIntroFrames && race && !race->recordingInputs; ++i) engine.runFrame(kIntroFrameSeconds);
  if (!race || !race->recordingInputs) {
    out.error = "the race did not start";
    return out;
  }
  // The intro here may have taken another time than in the recorded race. The clock is therefore
  // set after it and before the first recorded frame.
  engine.time().restoreClock(inputs.clockTime, inputs.clockFixedTime);

  const std::int64_t total = inputs.frameCount();
  std::int64_t index = 0;
  // Frames are stored as runs of equal length, and index counts on across them. A run of 3 at 1/60
  // s and one of 2 at 1/30 s give frames 0 to 2 and 3 to 4, the numbers the events refer to.
  for (const RaceInputs::FrameRun& run : inputs.frames) {
    for (std::int64_t k = 0; k < run.count; ++k, ++index) {
      // Recording stops when the race ends, so a stop with frames left is a mismatch. If it stops
      // during frame 2 of 5, the test before frame 3 reports 3 of 5 frames.
      if (!race || !race->recordingInputs) {
        out.error = "the race ended after " + std::to_string(index) + " of " + std::to_string(total) + " frames";
        return out;
      }
      // Must be set before runFrame, as both hooks read it; the step from -1 to 0 also ends the
      // intro mode.
      replay->frame = index;
      engine.runFrame(run.seconds);
    }
  }
  if (!race) {
    out.error = "the race ended before its last frame";
    return out;
  }
  // The last recorded frame has to be the one that finishes the race, so a race still recording
  // here has failed.
  if (race->recordingInputs) {
    out.error = race->isGameOver ? "the re-run lost all its lives" : "the re-run has not finished by the last frame";
    return out;
  }
  out.finished = true;
  out.points = postedPoints(*race);
  out.recorded = race->raceInputs;
  out.ghost = ghostOf(*race, equipment, inputs.lead);
  return out;
}

RecordedRace recordAutopilotRace(const std::string& assetDir, const std::string& scene,
                                 const GhostEquipment& equipment, float frameSeconds, const std::string& opponent) {
  RecordedRace out;
  HeadlessLevel h(assetDir, true);
  equip(h, equipment);
  if (!h.load(scene, out.error)) return out;
  Ref<IngameManager> race(h.race());
  if (!race) {
    out.error = "the level has no race manager";
    return out;
  }
  challenge(h, *race, opponent);
  const int limit = static_cast<int>(660 / frameSeconds);  // ten minutes of race and the intro
  // Text in raceInputsToApi is the sign of a finished race. At 1/60 s a frame the limit is about
  // 39,600 frames.
  for (int i = 0; i < limit && race && !race->raceInputsToApi.size() && !race->isGameOver; ++i) {
    h.engine->runFrame(frameSeconds);
  }
  if (!race || race->raceInputsToApi.empty()) {
    out.error = scene + (race && race->isGameOver ? ": the bot lost all its lives" : ": the bot did not finish");
    return out;
  }
  out.finished = true;
  out.points = postedPoints(*race);
  out.inputs = race->raceInputsToApi;
  out.ghost = ghostOf(*race, equipment, 0);
  return out;
}

bool writeRaceRecord(const std::string& file, const std::string& scene, std::string& error) {
  const RecordedRace race = recordAutopilotRace({}, scene, GhostEquipment{});
  if (!race.finished) {
    error = race.error;
    return false;
  }
  const nlohmann::ordered_json j = {
      {"scene", scene}, {"points", race.points}, {"ghost", race.ghost}, {"inputs", race.inputs}};
  std::ofstream out(file, std::ios::binary);
  out << j.dump() << "\n";
  // One test covers the opening, the writing and the flush, because a stream that has failed stays
  // failed.
  if (!out.flush()) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

bool checkRaceRecord(const std::string& file, std::string& verdict) {
  std::ifstream in(file, std::ios::binary);
  // Parsing without exceptions: a missing file or broken text gives a value that is no object,
  // which the next test turns into a verdict.
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (!in.is_open() || !j.is_object() || !j.contains("scene") || !j["scene"].is_string() || !j.contains("ghost") ||
      !j["ghost"].is_string() || !j.contains("inputs") || !j["inputs"].is_string() || !j.contains("points") ||
      !j["points"].is_number_integer()) {
    verdict = file + ": no race record (scene, points, ghost, inputs)";
    return false;
  }
  const auto inputs = parseRaceInputs(j["inputs"].get<std::string>());
  const auto track = parseGhostText(j["ghost"].get<std::string>());
  if (!inputs || !track) {
    verdict = file + ": " + (!inputs ? inputs.error() : track.error());
    return false;
  }
  const std::string scene = j["scene"].get<std::string>();
  // A ghost text without equipment runs with the default parts, the same ones writeRaceRecord
  // races with.
  const ReplayOutcome r = replayRace({}, scene, track->equipment.value_or(GhostEquipment{}), *inputs);
  if (!r.finished) {
    verdict = scene + ": the re-run does not finish: " + r.error;
    return false;
  }
  // Compared exactly, with no tolerance. Equal points alone are not enough, since another track
  // can earn the same score; the verdict says which of the two differed.
  if (r.ghost != j["ghost"].get<std::string>() || r.points != j["points"].get<std::int64_t>()) {
    verdict = scene + ": the re-run differs (" + std::to_string(r.points) + " points against " +
              std::to_string(j["points"].get<std::int64_t>()) + (r.ghost == j["ghost"] ? ", same track)" : ", another track)");
    return false;
  }
  verdict = scene + ": the re-run comes out the same (" + std::to_string(r.points) + " points)";
  return true;
}

}  // namespace wompel
