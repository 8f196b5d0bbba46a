/*
 * Turns the car's contacts, tilt and jump presses into forces, sounds and messages to the race.
 * Start-up collects the parts and baseline values; update then adds fall speed, runs the timers,
 * announces a touchdown and steadies the tilt. Jump presses go through pressJump, which shares
 * jumpTimer and balancingDelay with update. Boosts scale from the start-up baselines, so they
 * replace one another instead of adding up. A crash hands over to a loosened copy whose own
 * controller is switched off.
 */
#include "vehicle/WompelCarMovement.h"

#include <cmath>

#include "audio/AudioManager.h"
#include "data/GameTags.h"
#include "data/SettingsKeys.h"
#include "platform/Engine.h"
#include "platform/Layers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/present/UiEvent.h"
#include "platform/present/UiSystem.h"
#include "vehicle/Destroyer.h"

namespace wompel {

void WompelCarMovement::fields(FieldList<WompelCarMovement>& f) {
  using W = WompelCarMovement;
  f.add("frontWheel", &W::frontWheel)
      .add("backWheel", &W::backWheel)
      .add("chassie", &W::chassie)
      .add("frontWheelCollider", &W::frontWheelCollider)
      .add("backWheelCollider", &W::backWheelCollider)
      .add("chassieCollider", &W::chassieCollider)
      .add("destructedWompelCar", &W::destructedWompelCar)
      .add("igm", &W::igm)
      .add("centerOfMass", &W::centerOfMass)
      .add("originalMotorSpeed", &W::originalMotorSpeed)
      .add("jointsReleased", &W::jointsReleased)
      .add("hasBetterWheels", &W::hasBetterWheels)
      .add("isOnRamp", &W::isOnRamp)
      .add("am", &W::am)
      .add("jumpTimer", &W::jumpTimer)
      .add("rb", &W::rb)
      .add("fw", &W::fw)
      .add("bw", &W::bw)
      .add("originalSpeed", &W::originalSpeed)
      .add("originalAngularDrag", &W::originalAngularDrag)
      .add("wheels", &W::wheels)
      .add("isOnRampTop", &W::isOnRampTop)
      .add("speed", &W::speed)
      .add("jumpForce", &W::jumpForce)
      .add("respawnAndLandingTimer", &W::respawnAndLandingTimer)
      .add("waslastFrameOnGround", &W::waslastFrameOnGround)
      .add("balancingDelay", &W::balancingDelay);
}

void WompelCarMovement::registerMethods(UiMethods& methods) {
  methods.add("jump", &WompelCarMovement::jump)
      .add("unBoost", &WompelCarMovement::unBoost)
      .add("resetForces", &WompelCarMovement::resetForces);
}

void WompelCarMovement::awake() {
  // The race screen's jump control binds to "WompelCarMovement.jump".
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
}

// Relies on the order of the car's children, here 3 to 5. The first joint's motor speed becomes
// the baseline, so a change made to the motor during awake is already part of every later boost.
void WompelCarMovement::start() {
  hasBetterWheels = engine().settings().getInt(keys::CurrentWheels);
  raceManager();
  wheels.clear();
  for (WheelJoint2D* j : gameObject().getComponentsInChildren<WheelJoint2D>(true)) wheels.emplace_back(j);
  originalSpeed = speed;
  chassie = gameObject().child(3);
  frontWheel = gameObject().child(4);
  backWheel = gameObject().child(5);
  chassieCollider = chassie ? chassie->getComponent<BoxCollider2D>() : nullptr;
  frontWheelCollider = frontWheel ? frontWheel->getComponent<CircleCollider2D>() : nullptr;
  backWheelCollider = backWheel ? backWheel->getComponent<CircleCollider2D>() : nullptr;
  rb = gameObject().getComponent<Rigidbody2D>();
  if (Rigidbody2D* body = rb.get()) originalAngularDrag = static_cast<int32_t>(body->angularDrag());
  if (!wheels.empty() && wheels[0]) originalMotorSpeed = wheels[0]->motor().motorSpeed;
  am = AudioManager::find(engine());
  if (!rb) engine().log().warn("WompelCarMovement: the car has no rigid body");
}

RaceEvents* WompelCarMovement::raceManager() {
  if (!igm) igm = RaceEvents::find(engine());
  return igm.get();
}

void WompelCarMovement::playSound(const char* name) {
  // A manager found in a scene's first frame may be a copy that removed itself.
  if (!am) am = AudioManager::find(engine());
  if (AudioManager* a = am.get()) a->PlaySound(name);
}

void WompelCarMovement::update() {
  Rigidbody2D* body = rb.get();
  if (!body) return;
  const float dt = engine().time().deltaTime();

  // Heavier fall after the top of an arc.
  Vec2 v = body->velocity();
  // Adds one and a half times gravity to the fall, whatever the body's gravity scale: at -9.81 and
  // a 0.02 s frame, vertical speed drops by a further 0.294.
  if (v.y < 0) {
    const PhysicsWorld* world = engine().system<PhysicsWorld>();
    const float gy = world ? world->gravity().y : -9.81f;
    body->setVelocity({v.x, v.y + gy * 1.5f * dt});
  }

  jumpTimer -= dt;
  respawnAndLandingTimer -= dt;

  const bool landing = isLanding();
  // Only the change from no contact to contact counts. The flag below is updated even while the
  // timer mutes the sound, so a landing in that time is not announced later.
  if (respawnAndLandingTimer < 0 && body->velocity().y < 0 && landing && !waslastFrameOnGround) {
    playSound("landen");
    showLandingDust();
  }
  waslastFrameOnGround = landing;

  // fmod keeps the sign: 370 becomes 10, while -350 stays -350 and counts as nearly level through
  // the test above 325.
  const float r = std::fmod(body->rotation(), 360.0f);
  const float absR = std::fabs(r);
  // A somersault leaves balancingDelay at 1, which holds off the steadying below. Passing 80 to
  // 100 degrees, tilted either way, uses it up and blocks jumps for a quarter second.
  if (balancingDelay >= 1 && jumpTimer < 0 && !jointsReleased && absR > 80 && absR < 100) {
    jumpTimer = 0.25f;
    balancingDelay -= 1;
  }
  if ((!jointsReleased && jumpTimer < 0 && absR < 25) || absR > 325) {
    if (balancingDelay > 0) return;
    body->setRotation(r);
    // Drag comes back in steps: with an original of 5 and 0.02 s frames each step adds 1, so the
    // 0.1 left by a somersault passes 5 after five frames.
    if (body->angularDrag() < static_cast<float>(originalAngularDrag)) {
      body->setAngularDrag(body->angularDrag() + dt * static_cast<float>(originalAngularDrag) * 10);
    }
  }

  if (engine().input().getKeyDown(Key::Space)) pressJump(JumpFrom::Key);
}

void WompelCarMovement::showLandingDust() {
  RaceEvents* race = raceManager();
  if (!race) return;
  // Under the lower wheel: the one that came down first.
  const GameObject* f = frontWheel.get();
  const GameObject* b = backWheel.get();
  Vec3 at = transform().position();
  if (f && b) at = f->transform().position().y < b->transform().position().y ? f->transform().position() : b->transform().position();
  race->landed({at.x, at.y - kWheelRadius});
}

void WompelCarMovement::jump() { pressJump(JumpFrom::Button); }

// The press is reported before any test, so the input record also holds presses that the car then
// refuses.
void WompelCarMovement::pressJump(JumpFrom from) {
  if (RaceEvents* m = raceManager()) {
    m->noteInput(from == JumpFrom::Button ? RaceInputs::Event::JumpButton
                 : from == JumpFrom::Key  ? RaceInputs::Event::JumpKey
                                          : RaceInputs::Event::JumpAfterUpdate);
  }
  Rigidbody2D* body = rb.get();
  if (!body || jumpTimer > 0 || !isVehicleOnGround()) return;

  // Tilted more than 15 degrees on a ramp top, the press becomes a somersault: drag falls to 0.1
  // so it hardly brakes the spin, and only the main body is pushed.
  if (isOnRampTop && body->rotation() > 15) {
    body->setAngularDrag(0.1f);
    body->addForce({0, 4 * jumpForce}, ForceMode2D::Impulse);
    body->addTorque(80, ForceMode2D::Impulse);
    balancingDelay = 1;
    playSound("salto");
    if (RaceEvents* m = raceManager()) m->salto(gameObject());
    return;
  }

  const float a = isOnRamp ? 6.0f : 5.0f;
  playSound("jump");
  jumpTimer = 0.25f;
  // With jumpForce 3 each body gets an impulse of 5, or 6 on a ramp.
  const Vec2 impulse{0, jumpForce * a / 3};
  // Vertical speed is cleared on all bodies before any impulse, so a falling wheel takes nothing
  // from the take-off. Forward speed stays.
  for (Rigidbody2D* b : {body, fw.get(), bw.get()}) {
    if (!b) continue;
    b->setVelocity({b->velocity().x, 0});
  }
  for (Rigidbody2D* b : {body, fw.get(), bw.get()}) {
    if (b) b->addForce(impulse, ForceMode2D::Impulse);
  }
}

bool WompelCarMovement::isGrounded(const Collider2D* collider) {
  return collider && collider->isTouchingLayers(Layers::mask(Layers::nameToLayer("Ground")));
}

bool WompelCarMovement::isLanding() const {
  return isGrounded(frontWheelCollider.get()) || isGrounded(backWheelCollider.get()) ||
         isGrounded(chassieCollider.get());
}

// The ramp flag alone is enough. Otherwise a wheel body must move vertically at less than 1, or
// the car be on a ramp top, and one of the three colliders must touch the ground.
bool WompelCarMovement::isVehicleOnGround() const {
  if (isOnRamp) return true;
  auto slow = [](const Ref<Rigidbody2D>& b) { return b && std::fabs(b->velocity().y) < 1; };
  if (slow(bw) || slow(fw) || isOnRampTop) return isLanding();
  return false;
}

void WompelCarMovement::setMotorSpeed(float motorSpeed) {
  for (size_t i = 0; i < wheels.size() && i < 2; ++i) {
    if (WheelJoint2D* j = wheels[i].get()) {
      JointMotor2D m = j->motor();
      m.motorSpeed = motorSpeed;
      j->setMotor(m);
    }
  }
}

void WompelCarMovement::boost(float multiplier) {
  float m = multiplier;
  // Better wheels soften a slow zone: with wheels index 1, 0.2 becomes 0.6 and the car runs at 1.2
  // times its baseline instead of 0.4. A multiplier of 0.5 means the baseline itself.
  if (m < 0.3f && hasBetterWheels >= 1) m *= static_cast<float>(1 + 2 * hasBetterWheels);
  speed = m * 2 * originalSpeed;
  setMotorSpeed(m * 2 * originalMotorSpeed);
}

void WompelCarMovement::unBoost() {
  speed = originalSpeed;
  setMotorSpeed(originalMotorSpeed);
}

void WompelCarMovement::addRampForce() {
  if (Rigidbody2D* body = rb.get()) {
    // A speed of 3 at gravity scale 1 gives 15 on each axis; a boost changes the push through
    // speed.
    const float k = speed * body->gravityScale() * 5;
    body->addForce({k, k}, ForceMode2D::Force);
  }
}

void WompelCarMovement::resetForces() {
  if (Rigidbody2D* body = rb.get()) {
    body->setVelocity({0, 0});
    body->setAngularVelocity(0);
    body->setAngularDrag(static_cast<float>(originalAngularDrag));
  }
}

// The copy is taken apart by child index, so the child order matters here as in start. If no copy
// can be made, this car stays active and whole.
void WompelCarMovement::releaseJoints(float despawnTime) {
  GameObject* copy = engine().instantiate(gameObject(), transform().position(), transform().rotation());
  if (!copy) return;
  auto* ctl = copy->getComponent<WompelCarMovement>();
  auto* root = copy->getComponent<Rigidbody2D>();
  if (ctl) ctl->jointsReleased = true;
  copy->addComponent<Destroyer>()->destroyAfterSeconds = despawnTime;
  if (root) root->setAngularDrag(0);

  if (auto* c = copy->getComponent<BoxCollider2D>()) engine().destroy(c);
  if (auto* c = copy->getComponent<PolygonCollider2D>()) engine().destroy(c);
  for (int i : {4, 5}) {
    if (GameObject* w = copy->child(i)) {
      if (auto* j = w->getComponent<WheelJoint2D>()) engine().destroy(j);
    }
  }
  if (GameObject* top = copy->child(0)) {
    if (auto* c = top->getComponent<BoxCollider2D>()) c->setIsTrigger(false);
  }
  // Gives the part a body if it has none, so the later line that spins the chassis can rely on
  // one.
  auto loosen = [](GameObject* part, Vec2 force, std::optional<float> spin) {
    if (!part) return;
    Rigidbody2D* b = part->getComponent<Rigidbody2D>();
    if (!b) b = part->addComponent<Rigidbody2D>();
    b->addForce(force * 500, ForceMode2D::Force);
    if (spin) b->setAngularVelocity(*spin);
  };
  loosen(copy->child(1), {1, 2}, -100.0f);
  if (GameObject* ch = copy->child(3)) {
    loosen(ch, {1, 1.5f}, {});
    if (auto* c = ch->getComponent<BoxCollider2D>()) c->setIsTrigger(false);
    ch->getComponent<Rigidbody2D>()->setAngularVelocity(100);
  }
  if (root) {
    root->addForce(Vec2{1, 1} * 500, ForceMode2D::Force);
    root->setAngularVelocity(-200);
  }
  for (auto [i, force] : {std::pair{4, Vec2{1, 0.5f}}, std::pair{5, Vec2{0.5f, 1}}}) {
    if (GameObject* w = copy->child(i)) {
      if (auto* b = w->getComponent<Rigidbody2D>()) b->addForce(force * 500, ForceMode2D::Force);
    }
  }
  copy->setTag(kCrashTag);
  // Keeps the wreck from levelling itself or answering the Space key.
  if (ctl) ctl->setEnabled(false);
  gameObject().setActive(false);
}

}  // namespace wompel
