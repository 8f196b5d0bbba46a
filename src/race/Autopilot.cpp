#include "race/Autopilot.h"

#include <algorithm>
#include <cmath>

#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "race/IngameManager.h"
#include "track/Obstacle.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

namespace {
// The car's body reaches about this far ahead of and behind its root.
constexpr float kCarFront = 1.0f;
constexpr float kCarBack = 1.05f;
constexpr uint64_t kRefreshFrames = 30;
}  // namespace

Autopilot& installAutopilot(Engine& engine, AutopilotOptions options) {
  return *engine.emplaceSystem<Autopilot>(options);
}

bool Autopilot::extentOf(const Obstacle& obstacle, Extent& out) {
  const GameObject& o = obstacle.gameObject();
  const Vec3 p = o.transform().position();
  const Vec3 s = o.transform().lossyScale();
  bool any = false;
  auto grow = [&](float l, float r, float b, float t) {
    if (!any) {
      out = {l, r, b, t};
      any = true;
      return;
    }
    out.left = std::min(out.left, l);
    out.right = std::max(out.right, r);
    out.bottom = std::min(out.bottom, b);
    out.top = std::max(out.top, t);
  };
  for (const BoxCollider2D* box : o.getComponents<BoxCollider2D>()) {
    const Vec2 c{p.x + box->offset().x * s.x, p.y + box->offset().y * s.y};
    const Vec2 h{std::fabs(box->size().x * s.x) / 2, std::fabs(box->size().y * s.y) / 2};
    grow(c.x - h.x, c.x + h.x, c.y - h.y, c.y + h.y);
  }
  for (const CircleCollider2D* circle : o.getComponents<CircleCollider2D>()) {
    const Vec2 c{p.x + circle->offset().x * s.x, p.y + circle->offset().y * s.y};
    const float r = circle->radius() * std::max(std::fabs(s.x), std::fabs(s.y));
    grow(c.x - r, c.x + r, c.y - r, c.y + r);
  }
  return any;
}

void Autopilot::refreshObstacles(Engine& engine) {
  obstacles_.clear();
  for (Obstacle* o : engine.findObjectsOfType<Obstacle>()) {
    Seen s;
    if (!extentOf(*o, s.extent)) continue;
    s.obstacle = o;
    s.moves = o->gameObject().getComponent<Rigidbody2D>() != nullptr;
    s.hole = Obstacle::kindOf(o->gameObject().name()) == Obstacle::Kind::Fall;
    obstacles_.push_back(std::move(s));
  }
  refreshedAt_ = engine.time().frameCount();
}

WompelCarMovement* Autopilot::car(Engine& engine) {
  // The car object stays the same for the whole race; look again only when it is gone or off.
  WompelCarMovement* c = car_.get();
  if (c && c->gameObject().activeInHierarchy() && c->gameObject().compareTag(gametags::kPlayer)) return c;
  GameObject* carObject = engine.findWithTag(gametags::kPlayer);
  car_ = carObject ? carObject->getComponent<WompelCarMovement>() : nullptr;
  return car_.get();
}

void Autopilot::onSceneUnloading(Engine&) {
  obstacles_.clear();
  car_.reset();
  race_.reset();
  refreshedAt_ = 0;
  rampTopUsed_ = false;
  endSeenAt_ = -1;
}

bool Autopilot::wantsJump(Engine& engine, WompelCarMovement& car) {
  Rigidbody2D* body = car.rb.get();
  if (!body) return false;
  if (!car.isOnRampTop) rampTopUsed_ = false;
  if (options_.somersaults && car.isOnRampTop && !rampTopUsed_ && body->rotation() > 15) {
    rampTopUsed_ = true;
    ++somersaults_;
    return true;
  }
  if (engine.time().frameCount() - refreshedAt_ >= kRefreshFrames || obstacles_.empty()) refreshObstacles(engine);

  const Vec2 at = body->position();
  const float v = std::max(1.0f, body->velocity().x);
  for (Seen& seen : obstacles_) {
    const Obstacle* o = seen.obstacle.get();
    if (!o || !o->gameObject().activeInHierarchy()) continue;
    if (seen.moves && !extentOf(*o, seen.extent)) continue;
    const Extent& e = seen.extent;
    if (e.right < at.x - kCarBack) continue;  // behind
    // Holes and water catch the car however deep their trigger sits.
    const bool hole = seen.hole;
    if (!hole && e.bottom > at.y + options_.driveUnderHeight) continue;  // up in the air: drive under
    if (!hole && e.top < at.y - 3) continue;                             // far below
    const Rigidbody2D* ob = o->rb.get();
    const float closing = std::max(1.0f, v - (ob ? std::min(0.0f, ob->velocity().x) : 0.0f));
    const float centre = (e.left + e.right) / 2;
    const float ahead = centre - at.x;
    // Aim the top of the arc at the middle of the obstacle; wide ones (gaps,
    // rivers) also need the front wheels still on the near side.
    const float lead = closing * options_.apexSeconds;
    if (ahead <= lead && e.left - (at.x + kCarFront) > -0.5f) return true;
    if (ahead <= lead && ahead > 0 && e.right - e.left < 1.5f) return true;
  }
  return false;
}

void Autopilot::watchRaceEnd(Engine& engine) {
  if (!options_.quitWhenRaceEnds) return;
  if (!race_) {
    GameObject* hub = engine.findWithTag(gametags::kIngameManager);
    race_ = hub ? hub->getComponent<IngameManager>() : nullptr;
  }
  const IngameManager* m = race_.get();
  if (!m) return;
  const bool over = m->completionscreenShown || m->isGameOver;
  if (over && endSeenAt_ < 0) endSeenAt_ = engine.time().unscaledTime();
  if (endSeenAt_ >= 0 && engine.time().unscaledTime() - endSeenAt_ > options_.quitDelaySeconds) engine.requestQuit();
}

void Autopilot::afterUpdate(Engine& engine) {
  watchRaceEnd(engine);
  WompelCarMovement* c = car(engine);
  if (!c || !c->started() || !c->isActiveAndEnabled()) return;
  // Paused races stay paused.
  if (engine.time().timeScale() == 0) return;
  if (!wantsJump(engine, *c)) return;
  const float before = c->jumpTimer;
  const int rampBefore = c->balancingDelay;
  c->pressJump(WompelCarMovement::JumpFrom::AfterUpdate);
  if (c->jumpTimer != before || c->balancingDelay != rampBefore) ++jumps_;
}

}  // namespace wompel
