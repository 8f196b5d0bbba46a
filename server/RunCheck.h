#pragma once
// What the server knows of each level, and the plausibility check of a run
// before it is kept or handed out as an opponent.
//
// The level data comes from the game's assets (assets/ghosts/levels.json,
// written by tools/botruns from the level scenes): each level's start and
// finish, the points its pickups give, how fast the car can move per sample,
// and the bot run that is every level's opponent of last resort.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wompel::server {

// Ghosts hold one sample per physics step of this length.
inline constexpr double kSampleSeconds = 0.02;
// Ten minutes of samples: no run is longer, whatever the level.
inline constexpr std::int64_t kMaxSamples = 30000;
// A run may take this many times the shortest possible run of its level
// (respawns, a slow start): longer ones are padding, not driving.
inline constexpr std::int64_t kSlowestRunFactor = 8;
// What a somersault adds, and at most one per second of a run.
inline constexpr std::int64_t kSomersaultPoints = 10;
inline constexpr std::int64_t kChallengeBonus = 1500;
inline constexpr int kStartLives = 3;

struct BotRun {
  std::string nickname;  // "Wompel-Bot#0001" and the like
  std::int64_t points = 0;
  std::string ghost;     // the ghost text
  std::string inputs;    // the race's inputs it was recorded from (empty in older level data)
};

struct LevelFacts {
  std::string level;  // the server level identifier as the game sends it, e.g. "Saarbruecken1"
  std::string scene;  // its scene, e.g. "levelBrauerei"
  double startX = 0, startY = 0;
  double finishX = 0, finishY = 0;
  std::int64_t pickupPoints = 0;  // every bottle and hop cone of the level
  int bottleOpeners = 0;          // each one a life more
  double maxStepForward = 0;      // units per sample the car can drive at most
  std::int64_t minSamples = 0;    // the shortest possible run from start to finish
  std::optional<BotRun> bot;
};

class LevelData {
 public:
  // Reads <dir>/levels.json and the bot runs it names (relative to dir). A
  // missing or broken file gives no levels and a reason in error().
  static std::shared_ptr<const LevelData> load(const std::string& dir);
  // The shipped data: WOMPEL_ASSET_DIR/ghosts, else an installed copy's
  // ../share/wompelcar/ghosts or ../share/wompelcar-server/ghosts beside
  // bin/, else the source tree's assets/ghosts.
  static std::string defaultDir();

  const LevelFacts* find(std::string_view level) const;
  const std::vector<LevelFacts>& levels() const { return levels_; }
  const std::string& error() const { return error_; }

  // For tests: data given directly.
  explicit LevelData(std::vector<LevelFacts> levels = {}, std::string error = {})
      : levels_(std::move(levels)), error_(std::move(error)) {}

 private:
  std::vector<LevelFacts> levels_;
  std::string error_;
};

// The most points a run of `samples` samples can score on the level: every
// pickup, a somersault a second, every bottle opener's life, the challenge bonus.
std::int64_t maxPointsFor(const LevelFacts& level, std::int64_t samples);
// The most samples a run of the level may have.
std::int64_t maxSamplesFor(const LevelFacts& level);

// Empty when the run is plausible, otherwise the reason (English, for the 422 reply).
std::string checkRun(const LevelFacts& level, std::string_view ghost, std::int64_t points);

}  // namespace wompel::server
