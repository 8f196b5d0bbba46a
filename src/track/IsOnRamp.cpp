#include "track/IsOnRamp.h"

#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "track/ZoneSupport.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

void IsOnRamp::start() {
  // Only here: the level starts right after the car, so the car is active.
  if (!scm) scm = zone::findCar(engine());
}

void IsOnRamp::onTriggerStay2D(Collider2D& other) {
  if (!other.compareTag(gametags::kCarPart)) return;
  WompelCarMovement* car = scm.get();
  if (!car) return;
  // Every step, so the ramp's speed wins over any other zone's.
  car->boost(kBoost);
  car->isOnRamp = true;
}

void IsOnRamp::onTriggerExit2D(Collider2D& other) {
  if (!other.compareTag(gametags::kCarPart)) return;
  WompelCarMovement* car = scm.get();
  if (!car) return;
  car->unBoost();
  car->isOnRamp = false;
}

}  // namespace wompel
