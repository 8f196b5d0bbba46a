#pragma once
// A simple driver for the player's car: it presses jump where the track asks
// for it, an obstacle ahead or a ramp top for a somersault. It reads the same
// scene a player sees and calls the car's own jump, so a run it drives is a
// normal race. Used by `wompelcar --autopilot`, the end-to-end tests and the
// server's bot ghosts.
//
// Two drivers: the expert knows every obstacle of the track and times each
// jump to the frame; the novice stands for a first-time player (docs/autopilot.md).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "platform/EngineSystem.h"
#include "platform/Ref.h"

namespace wompel {

class Engine;
class IngameManager;
class Obstacle;
class WompelCarMovement;

enum class AutopilotDriver { Expert, Novice };

// "expert" or "novice"; nothing for any other word.
std::optional<AutopilotDriver> parseAutopilotDriver(std::string_view word);
std::string_view autopilotDriverName(AutopilotDriver driver);

struct AutopilotOptions {
  AutopilotDriver driver = AutopilotDriver::Expert;
  bool somersaults = true;      // jump on ramp tops (the novice never does)
  float reactionSeconds = 0.3f;  // the novice: from seeing an obstacle to pressing jump
  float apexSeconds = 0.55f;    // a jump's rise time: aim the top of the arc at the obstacle
  float driveUnderHeight = 1.6f;  // obstacles whose bottom is this far above the car are driven under
  bool quitWhenRaceEnds = false;  // request quit a few seconds after the completion screen or game over
  float quitDelaySeconds = 3;     // lets the score posts finish
};

class Autopilot : public EngineSystem {
public:
  explicit Autopilot(AutopilotOptions options = {}) : options_(options) {}

  void afterUpdate(Engine& engine) override;
  void onSceneUnloading(Engine& engine) override;

  int jumps() const { return jumps_; }
  int somersaults() const { return somersaults_; }

  // The x range and bottom of an obstacle's own colliders (not its activator),
  // in world units; false when it has none.
  struct Extent {
    float left = 0, right = 0, bottom = 0, top = 0;
  };
  static bool extentOf(const Obstacle& obstacle, Extent& out);

private:
  bool wantsJump(Engine& engine, WompelCarMovement& car);
  bool noviceWantsJump(Engine& engine, WompelCarMovement& car);
  void refreshObstacles(Engine& engine);
  void watchRaceEnd(Engine& engine);

  WompelCarMovement* car(Engine& engine);

  // What the bot knows of an obstacle; the extent is kept for those without a body.
  struct Seen {
    Ref<Obstacle> obstacle;
    Extent extent;
    bool moves = false;
    bool hole = false;
    double seenAt = -1;   // the novice: race time it first came on screen
    double pressAt = -1;  // the novice: race time of the planned press
    float watchedX = 0;   // the novice: where it saw the middle last, when, and how fast it came
    double watchedAt = -1;
    float watchedSpeed = 0;
  };
  // How the bot reads one obstacle from the car at `at` going `v`: whether it
  // is in the car's way and, if so, how far ahead its middle is and how fast
  // the gap closes.
  struct Approach {
    bool inTheWay = false;
    float ahead = 0, closing = 1;
    bool wide = false, frontClear = false;
  };
  Approach approach(Seen& seen, Vec2 at, float v) const;
  bool onScreen(Engine& engine, const Extent& e) const;
  AutopilotOptions options_;
  std::vector<Seen> obstacles_;
  Ref<WompelCarMovement> car_;
  Ref<IngameManager> race_;
  uint64_t refreshedAt_ = 0;
  bool rampTopUsed_ = false;
  int jumps_ = 0;
  int somersaults_ = 0;
  double endSeenAt_ = -1;
  bool endLogged_ = false;
  float lastX_ = -1e9f;  // the novice: the car's x in the last frame
};

// Installs the autopilot on the engine and returns it.
Autopilot& installAutopilot(Engine& engine, AutopilotOptions options = {});

}  // namespace wompel
