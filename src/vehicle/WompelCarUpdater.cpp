/*
 * Applies the stored equipment in two ways: by switching which child of each part holder is
 * active, and by scaling physics values already on the car. The variant switching can be used
 * alone on other car pictures, while awake runs the full dressing. The factor functions only
 * compute; the dressing multiplies their results into the car in place, which is why it must
 * happen once per car.
 */
#include "vehicle/WompelCarUpdater.h"

#include "data/SettingsKeys.h"
#include "net/protocol/GhostText.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/WheelJoint2D.h"

namespace wompel {

namespace {

constexpr int kSpoilerHolder = 1, kExhaustHolder = 2, kChassis = 3, kFrontWheel = 4, kBackWheel = 5;

// Hides every child of the holder and shows child `index` (none for an index
// without a variant, so a damaged stored value shows the bare part).
void showOnly(GameObject* holder, int32_t index, int count) {
  if (!holder) return;
  for (int i = 0; i < count; ++i) {
    if (GameObject* c = holder->child(i)) c->setActive(false);
  }
  if (GameObject* c = holder->child(index)) c->setActive(true);
}

}  // namespace

CarEquipment WompelCarUpdater::storedEquipment(SettingsStore& settings) {
  CarEquipment e;
  e.spoiler = settings.getInt(keys::CurrentSpoiler);
  e.exhaust = settings.getInt(keys::CurrentExhaust);
  e.skin = settings.getInt(keys::CurrentSkin);
  e.wheels = settings.getInt(keys::CurrentWheels);
  return e;
}

void WompelCarUpdater::showVariants(GameObject& car, const CarEquipment& e) {
  for (auto [holder, index] : {std::pair{kSpoilerHolder, e.spoiler}, {kExhaustHolder, e.exhaust}, {kChassis, e.skin}}) {
    GameObject* h = car.child(holder);
    showOnly(h, index, h ? h->childCount() : 0);
  }
  // Both wheels by the front wheel's count of variants.
  GameObject* front = car.child(kFrontWheel);
  const int wheelVariants = front ? front->childCount() : 0;
  showOnly(front, e.wheels, wheelVariants);
  // The back wheel must have no more variants than the front, since a further one would not be
  // hidden.
  showOnly(car.child(kBackWheel), e.wheels, wheelVariants);
}

// Works on its own copy of the indices, and a missing holder counts as having no variants. Wheels
// are judged by the front wheel alone.
CarEquipment WompelCarUpdater::fittingVariants(GameObject& car, CarEquipment e, std::string* complaint) {
  auto fit = [&](int32_t& index, int holder, const char* what) {
    GameObject* h = car.child(holder);
    bareWhenOutside(index, h ? h->childCount() : 0, what, complaint);
  };
  fit(e.spoiler, kSpoilerHolder, "spoiler");
  fit(e.exhaust, kExhaustHolder, "exhaust");
  fit(e.skin, kChassis, "paint");
  fit(e.wheels, kFrontWheel, "wheels");
  return e;
}

float WompelCarUpdater::gravityFactor(int32_t spoiler) {
  if (spoiler < 1) return 1;
  return spoiler == 1 ? 0.98f : 0.94f;
}

// The factors multiply: 1000 becomes 1166 with exhaust 3 and wheels 1, and 918 with exhaust 1 and
// wheels 2.
float WompelCarUpdater::upgradedMotorSpeed(float m, int32_t exhaust, int32_t wheels) {
  if (exhaust >= 1) m *= exhaust == 1 ? 1.02f : exhaust == 2 ? 1.04f : 1.06f;
  if (wheels == 2) m *= 0.9f;
  if (wheels == 1) m *= 1.1f;
  return m;
}

float WompelCarUpdater::wheelRadiusFactor(int32_t wheels) {
  if (wheels == 2) return 1.2f;
  if (wheels == 1) return 1.1f;
  return 1;
}

void WompelCarUpdater::awake() {
  // The live car, once, before the controller's start-up reads the motor speed;
  // a copy of an already dressed car keeps what it has.
  if (!lookApplied) updateWompelCarLookAndBehaviour();
}

void WompelCarUpdater::updateWompelCarLookAndBehaviour() {
  // Marked before any work, since a second pass would scale the scaled values again: spoiler 2
  // would leave 0.8836 of the gravity scale instead of 0.94.
  lookApplied = true;
  const CarEquipment e = storedEquipment(engine().settings());
  hasUpgrade = countsAsUpgrade(e);
  GameObject& car = gameObject();
  showVariants(car, e);

  if (auto* body = car.getComponent<Rigidbody2D>(); body && e.spoiler >= 1) {
    body->setGravityScale(body->gravityScale() * gravityFactor(e.spoiler));
  }

  GameObject* front = car.child(kFrontWheel);
  GameObject* back = car.child(kBackWheel);
  WheelJoint2D* frontJoint = front ? front->getComponent<WheelJoint2D>() : nullptr;
  WheelJoint2D* backJoint = back ? back->getComponent<WheelJoint2D>() : nullptr;

  if (const float r = wheelRadiusFactor(e.wheels); r != 1) {
    // Every circle collider on a wheel is scaled, so with wheels 2 a radius of 0.3 becomes 0.36.
    for (GameObject* wheel : {front, back}) {
      if (!wheel) continue;
      for (CircleCollider2D* c : wheel->getComponents<CircleCollider2D>()) c->setRadius(c->radius() * r);
    }
  }

  // Look, gravity scale and wheel size are already changed by now; without a front joint only the
  // motor step is left out.
  if (!frontJoint) {
    engine().log().warn("WompelCarUpdater: the front wheel has no wheel joint");
    return;
  }
  // The back wheel takes the front wheel's motor, torque included.
  JointMotor2D motor = frontJoint->motor();
  motor.motorSpeed = upgradedMotorSpeed(motor.motorSpeed, e.exhaust, e.wheels);
  frontJoint->setMotor(motor);
  if (backJoint) backJoint->setMotor(motor);
}

}  // namespace wompel
