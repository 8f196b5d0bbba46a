/*
 * Tracks which wheels are inside the trigger and switches the car's boost and ramp-top state. Both
 * wheels must be in to switch it on and both out to switch it off, so one wheel leaving changes
 * nothing.
 */
#include "track/RampAccelerator.h"

#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "track/ZoneSupport.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

void RampAccelerator::start() {
  if (!scm) scm = zone::findCar(engine());
}

void RampAccelerator::onTriggerEnter2D(Collider2D& other) {
  zone::markWheel(other, true, backWheelIn, frontWheelIn);
  if (!(backWheelIn && frontWheelIn)) return;
  if (!scm) scm = zone::findCar(engine());
  WompelCarMovement* car = scm.get();
  if (!car) return;
  car->boost(kBoost);
  car->isOnRampTop = true;
}

void RampAccelerator::onTriggerExit2D(Collider2D& other) {
  zone::markWheel(other, false, backWheelIn, frontWheelIn);
  if (backWheelIn || frontWheelIn) return;
  // The wheel flags are updated before the guard, so they stay right even when no car is found and
  // the handler ends in a log line.
  zone::guarded(engine(), [&] {
    WompelCarMovement& car = zone::requireCar(engine(), scm);
    car.unBoost();
    car.isOnRampTop = false;
  });
}

}  // namespace wompel
