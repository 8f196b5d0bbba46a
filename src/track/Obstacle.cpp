/*
 * Turns a touch by the car into the release of a dormant obstacle or into a crash. While a physics
 * obstacle still has its activator, a counted contact goes to release(), which destroys that
 * sensor; once it is gone, contacts go to impact(), which plays the sound and reports the crash
 * through igm. update() clears away obstacles far behind the last checkpoint and released ones
 * whose time is up. All removals pass through removeSelf().
 */
#include "track/Obstacle.h"

#include "audio/AudioManager.h"
#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "platform/present/Camera.h"
#include "track/penguinScript.h"
#include "track/TrackNames.h"

namespace wompel {

void Obstacle::fields(FieldList<Obstacle>& f) {
  using O = Obstacle;
  f.add("isPhysicsObject", &O::isPhysicsObject)
      .add("dontDestroy", &O::dontDestroy)
      .add("destroyAfter2Seconds", &O::destroyAfter2Seconds)
      .add("player", &O::player)
      .add("rb", &O::rb)
      .add("activator", &O::activator)
      .add("igm", &O::igm)
      .add("timer", &O::timer)
      .add("startTimer", &O::startTimer)
      .add("triggerRadius", &O::triggerRadius)
      .add("wasVisible", &O::wasVisible);
}

Obstacle::Kind Obstacle::kindOf(std::string_view objectName) {
  const std::string n = lowerName(objectName);
  auto any = [&](std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
      if (n.find(w) != std::string::npos) return true;
    }
    return false;
  };
  // "bierfkasten" is the name part the levels use for beer crates.
  if (any({"fass", "kiste", "schild", "bierfkasten"})) return Kind::Wood;
  if (any({"melone", "mainzl", "penguin", "blume", "hund", "taube"})) return Kind::Soft;
  if (any({"schlucht", "pit", "fluss"})) return Kind::Fall;
  return Kind::Other;
}

const char* Obstacle::impactSound(Kind kind) {
  switch (kind) {
    case Kind::Wood: return "crashHolz";
    case Kind::Soft: return "crashSoft";
    case Kind::Fall: return "fallen";
    case Kind::Other: break;
  }
  // Kind::Other leaves the switch and ends here, so a name with no listed part sounds like metal.
  return "crashMetall";
}

bool Obstacle::movesSidewaysOnly(std::string_view objectName) {
  return nameContains(objectName, "taube") || nameContains(objectName, "hund");
}

bool Obstacle::expiresAfterRelease(std::string_view objectName) { return !nameContains(objectName, "taube"); }

void Obstacle::awake() {
  igm = RaceEvents::find(engine());
  // Other obstacles get no activator and no freeze; a counted contact with them is an impact at
  // once.
  if (!isPhysicsObject) return;
  GameObject* a = engine().createObject("activator", &gameObject());
  a->setLayer(gameObject().layer());
  a->transform().setPosition(transform().position());
  // The camera's size at creation fixes the radius for good.
  const Camera* cam = Camera::main(engine());
  const float halfHeight = cam ? cam->orthographicSize : 5.0f;
  auto* circle = a->addComponent<CircleCollider2D>();
  circle->setIsTrigger(true);
  // With a half-height of 5 and the default triggerRadius of 5 the radius is 25.
  circle->setRadius(halfHeight * static_cast<float>(triggerRadius));
  activator = a;
  rb = gameObject().getComponent<Rigidbody2D>();
  if (Rigidbody2D* body = rb.get()) body->setConstraints(RigidbodyConstraints2D::FreezeAll);
}

bool Obstacle::countsAsContact(const Collider2D& other) const {
  if (other.compareTag(gametags::kPlayer) || other.compareTag(gametags::kWheel)) return true;
  if (lowerName(other.gameObject().name()) == "topbox") return true;
  // Car parts count only when the obstacle itself has a circle collider. The activator's circle
  // sits on a child object, so it does not make this true.
  return other.compareTag(gametags::kCarPart) && gameObject().getComponent<CircleCollider2D>() != nullptr;
}

void Obstacle::onTriggerEnter2D(Collider2D& other) {
  if (!countsAsContact(other)) return;
  if (isPhysicsObject && activator) {
    release();
  } else {
    impact();
  }
}

void Obstacle::release() {
  if (Rigidbody2D* body = rb.get()) {
    body->setConstraints(movesSidewaysOnly(gameObject().name()) ? RigidbodyConstraints2D::FreezePositionY
                                                                  : RigidbodyConstraints2D::None);
    body->wakeUp();
  }
  if (GameObject* a = activator.get()) engine().destroy(a);
  // Starts the clock that update() runs for the released lifetime.
  startTimer = true;
  if (auto* p = gameObject().getComponent<penguinScript>()) p->activated = true;
}

void Obstacle::impact() {
  // destroyAfter2Seconds would only repeat this removal later, so it needs no step of its own.
  if (!dontDestroy) removeSelf();
  if (AudioManager* am = AudioManager::find(engine())) am->PlaySound(impactSound(kindOf(gameObject().name())));
  // Debris of the crash copy may hit another obstacle while a crash runs; the
  // race manager is told every time.
  if (RaceEvents* m = igm.get()) m->crash();
}

void Obstacle::removeSelf() {
  // An impact, the checkpoint rule, the lifetime and leaving the view can each ask for removal,
  // even within one frame; only the first request reaches destroy().
  if (removing_) return;
  removing_ = true;
  engine().destroy(&gameObject());
}

GameObject* Obstacle::activePlayer() {
  // Every obstacle asks every frame; the answer is the same for all of them
  // until the car is switched off, so keep it while it stays active.
  if (GameObject* p = player.get(); p && p->activeInHierarchy() && p->compareTag(gametags::kPlayer)) return p;
  // Reached when the kept player is gone, switched off or no longer tagged.
  return engine().findWithTag(gametags::kPlayer);
}

void Obstacle::update() {
  if (GameObject* p = activePlayer()) {
    player = p;
    // With the last checkpoint at x = 100, obstacles left of x = 75 go. The test is skipped while
    // there is no active player.
    if (!dontDestroy && igm && igm->getLastCheckpointX() > transform().position().x + kBehindCheckpoint) removeSelf();
  }
  if (startTimer) {
    timer += engine().time().deltaTime();
    if (timer > kReleasedLifetime && expiresAfterRelease(gameObject().name())) removeSelf();
  }
}

void Obstacle::onBecameVisible() { wasVisible = true; }

void Obstacle::onBecameInvisible() {
  // wasVisible protects an obstacle that has not been on view yet. dontDestroy is not consulted
  // here, nor for the released lifetime.
  if (isPhysicsObject && wasVisible) removeSelf();
}

}  // namespace wompel
