#pragma once
// Runs a recorded race again, headless, from its level scene, the car's
// equipment and the race's inputs (RaceInputs), and says what came out: the
// ghost text and the points the game would have posted. The score server
// compares them with an upload (RunVerification.h); a test or a tool can run
// any recorded race this way.
#include <cstdint>
#include <string>

#include "net/protocol/GhostText.h"
#include "net/protocol/RaceInputs.h"

namespace wompel {

struct ReplayOutcome {
  bool finished = false;   // the re-run reached the completion bookkeeping in the last recorded frame
  std::string ghost;       // its ghost text, `lead` samples at the start included
  std::int32_t points = 0; // the raw score at the completion
  RaceInputs recorded;     // what the re-run's own race manager recorded
  std::string error;       // why it did not finish
};

ReplayOutcome replayRace(const std::string& assetDir, const std::string& scene, const GhostEquipment& equipment,
                         const RaceInputs& inputs);

// What the game records while a race of `scene` is driven by the autopilot
// from a fresh start (the bot runs, tests, the browser build's record mode).
struct RecordedRace {
  bool finished = false;
  std::string ghost;
  std::string inputs;  // RaceInputs text
  std::int32_t points = 0;
  std::string error;
};
// `opponent`: a Ghost record to race against (a challenge), empty for a single-player race.
RecordedRace recordAutopilotRace(const std::string& assetDir, const std::string& scene,
                                 const GhostEquipment& equipment, float frameSeconds = 1.0f / 60.0f,
                                 const std::string& opponent = {});
// A challenge opponent of `samples` samples standing at the origin: what a
// re-run races against (the ghost car has no colliders; only the length of
// its run changes the race).
std::string opponentOfLength(std::int64_t samples);

// A race's record as a file: {"scene","points","ghost","inputs"} (JSON), made
// by `wompelcar --record-race FILE` in any build and checked by
// `wompelcar --verify-race FILE` in any other; the game's default assets.
bool writeRaceRecord(const std::string& file, const std::string& scene, std::string& error);
// True when the re-run gives the file's ghost text and points; `verdict` says so or where it differs.
bool checkRaceRecord(const std::string& file, std::string& verdict);

}  // namespace wompel
