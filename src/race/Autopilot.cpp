#include "race/Autopilot.h"

#include <algorithm>
#include <cmath>

#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "platform/present/Camera.h"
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

std::optional<AutopilotDriver> parseAutopilotDriver(std::string_view word) {
  if (word == "expert") return AutopilotDriver::Expert;
  if (word == "novice") return AutopilotDriver::Novice;
  return std::nullopt;
}

std::string_view autopilotDriverName(AutopilotDriver driver) {
  return driver == AutopilotDriver::Novice ? "novice" : "expert";
}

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
  std::vector<Seen> before = std::move(obstacles_);
  obstacles_.clear();
  for (Obstacle* o : engine.findObjectsOfType<Obstacle>()) {
    Seen s;
    if (!extentOf(*o, s.extent)) continue;
    s.obstacle = o;
    s.moves = o->gameObject().getComponent<Rigidbody2D>() != nullptr;
    s.hole = Obstacle::kindOf(o->gameObject().name()) == Obstacle::Kind::Fall;
    // What the novice already saw and planned stays known.
    for (const Seen& old : before) {
      if (old.obstacle.get() != o) continue;
      s.seenAt = old.seenAt;
      s.pressAt = old.pressAt;
      s.watchedX = old.watchedX;
      s.watchedAt = old.watchedAt;
      s.watchedSpeed = old.watchedSpeed;
      break;
    }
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
  endLogged_ = false;
  lastX_ = -1e9f;
}

Autopilot::Approach Autopilot::approach(Seen& seen, Vec2 at, float v) const {
  Approach a;
  const Obstacle* o = seen.obstacle.get();
  if (!o || !o->gameObject().activeInHierarchy()) return a;
  if (seen.moves && !extentOf(*o, seen.extent)) return a;
  const Extent& e = seen.extent;
  if (e.right < at.x - kCarBack) return a;  // behind
  // Holes and water catch the car however deep their trigger sits.
  const bool hole = seen.hole;
  if (!hole && e.bottom > at.y + options_.driveUnderHeight) return a;  // up in the air: drive under
  if (!hole && e.top < at.y - 3) return a;                             // far below
  const Rigidbody2D* ob = o->rb.get();
  a.inTheWay = true;
  a.closing = std::max(1.0f, v - (ob ? std::min(0.0f, ob->velocity().x) : 0.0f));
  a.ahead = (e.left + e.right) / 2 - at.x;
  // Wide ones (gaps, rivers) need the front wheels still on the near side.
  a.frontClear = e.left - (at.x + kCarFront) > -0.5f;
  a.wide = e.right - e.left >= 1.5f;
  return a;
}

bool Autopilot::onScreen(Engine& engine, const Extent& e) const {
  const Camera* camera = Camera::main(engine);
  if (!camera) return false;
  const float left = camera->worldToViewportPoint({e.left, e.bottom, 0}).x;
  const float right = camera->worldToViewportPoint({e.right, e.top, 0}).x;
  return left <= 1 && right >= 0;
}

bool Autopilot::wantsJump(Engine& engine, WompelCarMovement& car) {
  Rigidbody2D* body = car.rb.get();
  if (!body) return false;
  if (!car.isOnRampTop) rampTopUsed_ = false;
  if (options_.driver == AutopilotDriver::Expert && options_.somersaults && car.isOnRampTop && !rampTopUsed_ &&
      body->rotation() > 15) {
    rampTopUsed_ = true;
    ++somersaults_;
    return true;
  }
  if (engine.time().frameCount() - refreshedAt_ >= kRefreshFrames || obstacles_.empty()) refreshObstacles(engine);
  if (options_.driver == AutopilotDriver::Novice) return noviceWantsJump(engine, car);

  const Vec2 at = body->position();
  const float v = std::max(1.0f, body->velocity().x);
  for (Seen& seen : obstacles_) {
    const Approach a = approach(seen, at, v);
    if (!a.inTheWay) continue;
    // Aim the top of the arc at the middle of the obstacle.
    const float lead = a.closing * options_.apexSeconds;
    if (a.ahead <= lead && a.frontClear) return true;
    if (a.ahead <= lead && a.ahead > 0 && !a.wide) return true;
  }
  return false;
}

// The novice knows an obstacle only from the moment it comes on screen. It
// aims like the expert, but its thumb follows its eyes by the reaction time:
// the press is planned from what it saw that long before, and never comes
// sooner than that after the obstacle first showed. One press per obstacle; a
// press while the car cannot jump is lost, as a player's tap would be.
bool Autopilot::noviceWantsJump(Engine& engine, WompelCarMovement& car) {
  Rigidbody2D* body = car.rb.get();
  const double now = engine.time().time();
  const float reaction = options_.reactionSeconds;
  const Vec2 at = body->position();
  const float v = std::max(1.0f, body->velocity().x);
  // Back at a checkpoint after a crash: what lies ahead is to be seen again.
  if (at.x < lastX_ - 2)
    for (Seen& seen : obstacles_) {
      seen.seenAt = seen.pressAt = seen.watchedAt = -1;
      seen.watchedSpeed = 0;
    }
  lastX_ = at.x;
  bool press = false;
  for (Seen& seen : obstacles_) {
    Approach a = approach(seen, at, v);
    if (!a.inTheWay) continue;
    // The eye judges how fast a thing comes by watching it move, whatever
    // moves it (a walking penguin has no speed of its own body).
    const float centre = at.x + a.ahead;
    if (seen.watchedAt >= 0 && now > seen.watchedAt)
      seen.watchedSpeed = std::min(0.0f, static_cast<float>((centre - seen.watchedX) / (now - seen.watchedAt)));
    seen.watchedX = centre;
    seen.watchedAt = now;
    a.closing = std::max(1.0f, v - seen.watchedSpeed);
    if (seen.seenAt < 0) {
      if (!onScreen(engine, seen.extent)) continue;
      seen.seenAt = now;
    }
    if (seen.pressAt < 0) {
      const float lead = a.closing * options_.apexSeconds;
      const float untilJump = (a.ahead - lead) / a.closing;
      if (untilJump > reaction) continue;
      seen.pressAt = std::max(now + std::max(0.0f, untilJump), seen.seenAt + reaction);
    }
    if (seen.pressAt > 0 && now + 1e-6 >= seen.pressAt) {
      seen.pressAt = 0;  // done
      press = true;
    }
  }
  return press;
}

void Autopilot::watchRaceEnd(Engine& engine) {
  if (!race_) {
    GameObject* hub = engine.findWithTag(gametags::kIngameManager);
    race_ = hub ? hub->getComponent<IngameManager>() : nullptr;
  }
  const IngameManager* m = race_.get();
  if (!m) return;
  const bool over = m->completionscreenShown || m->isGameOver;
  if (over && !endLogged_) {
    endLogged_ = true;
    engine.log().info(m->isGameOver ? "autopilot: " + m->levelName() + " game over"
                                    : "autopilot: " + m->levelName() + " finished, " + std::to_string(m->lifes) +
                                          " lives left");
  }
  if (!options_.quitWhenRaceEnds) return;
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
