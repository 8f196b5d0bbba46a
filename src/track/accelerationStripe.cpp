#include "track/accelerationStripe.h"

#include "audio/AudioManager.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "track/ZoneSupport.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

void accelerationStripe::start() {
  if (!scm) scm = zone::findCar(engine());
}

void accelerationStripe::onTriggerEnter2D(Collider2D& other) {
  zone::markWheel(other, true, backWheelIn, frontWheelIn);
  if (!(backWheelIn || frontWheelIn)) return;
  if (!scm) scm = zone::findCar(engine());
  WompelCarMovement* car = scm.get();
  if (!car) return;
  AudioManager* am = AudioManager::find(engine());
  if (slowDown) {
    car->boost(kSlowBoost);
    // No crawl sound while the crash copy is still flying about.
    if (am && !engine().findWithTag(WompelCarMovement::kCrashTag)) am->PlaySound("verlangsamung");
  } else {
    car->boost(kSpeedBoost);
    if (am && car->gameObject().activeInHierarchy()) am->PlaySound("beschleunigung");
  }
}

void accelerationStripe::onTriggerExit2D(Collider2D& other) {
  zone::markWheel(other, false, backWheelIn, frontWheelIn);
  // The front wheel may still be inside: the back wheel decides.
  if (backWheelIn) return;
  zone::guarded(engine(), [&] {
    zone::requireCar(engine(), scm).unBoost();
    zone::requireAudio(engine()).StopSound("verlangsamung");
  });
}

}  // namespace wompel
