#pragma once
// Shared pieces of the speed zones: finding the car and the two wheel flags.
#include <stdexcept>
#include <string>

#include "platform/Ref.h"

namespace wompel {

class Collider2D;
class Engine;
class WompelCarMovement;
class AudioManager;

// A lookup found nothing (the guarded exit handlers log it as such).
class MissingObjectError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace zone {

// The controller of the active object tagged "Player", or nullptr.
WompelCarMovement* findCar(Engine& engine);
// `scm` if set, else the car found now (stored in `scm`); throws MissingObjectError.
WompelCarMovement& requireCar(Engine& engine, Ref<WompelCarMovement>& scm);
AudioManager& requireAudio(Engine& engine);

// Wheel flags from the entering or leaving collider's object name.
void markWheel(const Collider2D& collider, bool inside, bool& backWheelIn, bool& frontWheelIn);

void logFailure(Engine& engine, const std::exception& e, bool missingObject);

// Runs an exit handler; a failure becomes a log line and the game goes on.
template <class Fn>
void guarded(Engine& engine, Fn&& fn) {
  try {
    fn();
  } catch (const MissingObjectError& e) {
    logFailure(engine, e, true);
  } catch (const std::exception& e) {
    logFailure(engine, e, false);
  }
}

}  // namespace zone
}  // namespace wompel
