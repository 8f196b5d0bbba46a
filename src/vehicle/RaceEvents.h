#pragma once
// What the car and the track's hazards tell the race, and the little they ask
// of it. The race manager implements it; the car and the hazards find it on the
// object tagged "IngameManager", so they never depend on the race itself.
#include "core/Math.h"
#include "net/protocol/RaceInputs.h"
#include "platform/Behaviour.h"

namespace wompel {

class Engine;

class RaceEvents : public Behaviour {
public:
  // A hazard hit the car: break it up and count down to the respawn.
  virtual void crash() = 0;
  // The car turned a somersault off a ramp top: points, shown over the car.
  virtual void salto(GameObject& car) = 0;
  // The car came down on the ground there: dust where the wheel touched.
  virtual void landed(Vec2 ground) = 0;
  // A jump the player (or the autopilot) asked for, for the run's input record.
  virtual void noteInput(RaceInputs::Event event) = 0;
  // The pause menu is open.
  virtual bool paused() const = 0;
  // Where the last checkpoint is along the track: hazards behind it may go.
  virtual float getLastCheckpointX() const = 0;

  // The one on the object tagged "IngameManager", nullptr outside a race.
  static RaceEvents* find(Engine& engine);
};

}  // namespace wompel
