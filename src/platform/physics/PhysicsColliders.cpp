/*
 * Turns colliders into Box2D fixtures and keeps them in line with their objects. A build places
 * the fixtures on the nearest body, or on a static body of the collider's own if there is none,
 * and remembers the pose, scale and layer used. Later changes are noted, gathered into the due
 * list and handled before the next step by a refresh, which compares against those remembered
 * values and rebuilds only when moving or refiltering is not enough. Each registered collider
 * knows its index in the collider list, and that index must stay exact.
 */
#include "platform/physics/PhysicsWorldImpl.h"

namespace wompel {

namespace {

// Turns a collider's object-space shapes into fixtures on its body.
class FixtureBuilder : public ShapeSink {
public:
  // The offset and angle are the collider's pose relative to the body. For a static body of its
  // own both are zero, as that body carries the pose itself.
  FixtureBuilder(b2Body& body, const Collider2D& c, Vec2 at, float angleDeg, Vec2 scale)
      : body_(body), collider_(c), at_(at), scale_(scale),
        cos_(detmath::cosf(angleDeg * kDeg2Rad)), sin_(detmath::sinf(angleDeg * kDeg2Rad)) {}

  std::vector<b2Fixture*> fixtures;
  // Holds only the last problem met; shapes added before or after it still count.
  std::string problem;

  void circle(Vec2 center, float radius) override {
    // A Box2D circle cannot become an ellipse, so the larger scale wins: radius 0.5 at scale (2,
    // -3) gives 1.5.
    float r = radius * std::max(std::fabs(scale_.x), std::fabs(scale_.y));
    b2Vec2 p = place(center);
    // Written as a negated comparison so that NaN is refused too.
    if (!(r > 0.001f) || !std::isfinite(r) || !std::isfinite(p.x) || !std::isfinite(p.y)) {
      problem = "the radius must be a positive number";
      return;
    }
    if (!geometry::withinWorld(r) || !geometry::withinWorld(Vec2{p.x, p.y})) {
      problem = kTooFar;
      return;
    }
    b2CircleShape shape;
    shape.m_p = p;
    shape.m_radius = r;
    add(shape);
  }

  std::vector<Vec2> placeAll(const std::vector<Vec2>& points) const {
    std::vector<Vec2> placed;
    placed.reserve(points.size());
    for (Vec2 q : points) {
      b2Vec2 v = place(q);
      placed.push_back({v.x, v.y});
    }
    return placed;
  }

  void polygon(const std::vector<Vec2>& points) override {
    std::vector<Vec2> placed = placeAll(points);
    if (!allWithinWorld(placed)) return;
    for (auto& part : geometry::convexParts(placed, &problem)) {
      // Box2D welds corners closer than half its slop and aborts on what is left
      // if that is no polygon, so such slivers are dropped here.
      std::vector<b2Vec2> vs;
      for (Vec2 q : part) {
        b2Vec2 v(q.x, q.y);
        bool apart = std::all_of(vs.begin(), vs.end(), [&](b2Vec2 w) {
          // The distance is compared squared: the product equals one linear slop squared, so a
          // corner is kept only if it lies more than one slop from those already kept.
          return b2DistanceSquared(v, w) > 4 * (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        });
        if (apart) vs.push_back(v);
      }
      std::vector<Vec2> kept;
      for (b2Vec2 v : vs) kept.push_back({v.x, v.y});
      // Only this part is skipped, the others are still added. A part with an area of 0.000005
      // falls below the limit.
      if (vs.size() < 3 || std::fabs(geometry::signedArea(kept)) < 1e-5f) {
        problem = "a sliver of the shape is too thin and is left out";
        continue;
      }
      b2PolygonShape shape;
      shape.Set(vs.data(), static_cast<int32>(vs.size()));
      add(shape);
    }
  }

  void chain(const std::vector<Vec2>& points) override {
    std::vector<Vec2> placed = placeAll(points);
    if (!allWithinWorld(placed)) return;
    // Cleaned after placing, so the distance between points is judged at the scaled size.
    placed = geometry::cleanChain(placed);
    if (placed.size() < 2) {
      problem = "a chain needs at least 2 distinct points";
      return;
    }
    // Box2D chains collide from one side only; one chain each way makes the
    // line solid from both sides while keeping the smooth rolling over joints.
    std::vector<b2Vec2> vs;
    for (Vec2 q : placed) vs.push_back({q.x, q.y});
    for (int pass = 0; pass < 2; ++pass) {
      size_t n = vs.size();
      // The ghost points extend the end segments in a straight line, so the ends behave as if the
      // line went on: from (0, 0) and (1, 0) the previous point is (-1, 0).
      b2Vec2 prev = 2.0f * vs[0] - vs[1];
      b2Vec2 next = 2.0f * vs[n - 1] - vs[n - 2];
      b2ChainShape shape;
      shape.CreateChain(vs.data(), static_cast<int32>(n), prev, next);
      add(shape);
      std::reverse(vs.begin(), vs.end());
    }
  }

private:
  static constexpr const char* kTooFar = "the shape reaches beyond 100 km from its body";

  // Points that are not numbers are dropped later with the repeats; points far
  // out refuse the whole shape.
  bool allWithinWorld(const std::vector<Vec2>& points) {
    for (Vec2 q : points) {
      if (std::isfinite(q.x) && std::isfinite(q.y) && !geometry::withinWorld(q)) {
        problem = kTooFar;
        return false;
      }
    }
    return true;
  }

  b2Vec2 place(Vec2 p) const {
    float x = p.x * scale_.x, y = p.y * scale_.y;
    // Scales, then turns, then shifts. Point (1, 0) at scale 2, turned by 90 degrees with offset
    // (3, 0), becomes (2, 0), then (0, 2), then (3, 2).
    return {cos_ * x - sin_ * y + at_.x, sin_ * x + cos_ * y + at_.y};
  }

  void add(const b2Shape& shape) {
    b2FixtureDef def;
    def.shape = &shape;
    // No density: Box2D's own mass pass aborts on shapes it cannot weigh;
    // Rigidbody2D::applyMass weighs the solid shapes itself.
    def.density = 0.0f;
    def.friction = std::max(0.0f, collider_.friction());
    def.restitution = std::max(0.0f, collider_.bounciness());
    def.isSensor = collider_.isTrigger();
    // The fixture carries the collider's address, so the collider must outlive its fixtures or be
    // unbuilt first.
    def.userData.pointer = reinterpret_cast<uintptr_t>(&collider_);
    fixtures.push_back(body_.CreateFixture(&def));
  }

  b2Body& body_;
  const Collider2D& collider_;
  Vec2 at_, scale_;
  float cos_, sin_;
};

}  // namespace

void PhysicsWorld::Impl::unbuild(Collider2D& c) {
  Rigidbody2D* owner = c.owner_;
  // Walks a copy, so the loop does not depend on the list staying unchanged while fixtures are
  // destroyed.
  for (b2Fixture* f : std::vector<b2Fixture*>(c.fixtures_)) f->GetBody()->DestroyFixture(f);
  c.fixtures_.clear();
  if (c.staticBody_) {
    world.DestroyBody(c.staticBody_);
    c.staticBody_ = nullptr;
  }
  c.owner_ = nullptr;
  // Weighed again only after the fixtures are gone. The body may already be missing, in which case
  // there is nothing to weigh.
  if (owner && owner->body_) owner->applyMass();
}

void PhysicsWorld::Impl::build(Collider2D& c) {
  if (!c.fixtures_.empty() || c.staticBody_) unbuild(c);
  c.reattach_ = false;
  Transform& ct = c.transform();
  // Stored before anything can fail. A collider left out below has neither owner nor static body,
  // so refresh builds it again once its transform changes.
  c.syncedCount_ = ct.changeCount();
  Rigidbody2D* owner = nearestBody(c);
  b2Body* body = nullptr;
  Vec2 at{};
  float angle = 0;
  if (owner) {
    body = owner->ensureBody();
    if (!body) return;
    relativePose(owner->transform(), ct, at, angle);
  } else {
    Vec3 p = ct.position();
    if (!usable(p)) {
      engine.log().warn("Physics: \"" + c.gameObject().path() + "\" has no valid position; collider left out");
      return;
    }
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(p.x, p.y);
    def.angle = ct.eulerZ() * kDeg2Rad;
    body = world.CreateBody(&def);
    c.staticBody_ = body;
  }
  c.owner_ = owner;
  c.placedLayer_ = c.layer();
  Vec3 s = ct.lossyScale();
  c.placedAt_ = at;
  c.placedAngle_ = angle;
  c.placedScale_ = {s.x, s.y};

  FixtureBuilder sink(*body, c, at, angle, {s.x, s.y});
  c.buildShapes(sink);
  // Fixtures made despite a problem are kept; the warning only tells what was left out.
  c.fixtures_ = std::move(sink.fixtures);
  if (!sink.problem.empty()) {
    engine.log().warn("Physics: " + std::string(c.typeName()) + " on \"" + c.gameObject().path() + "\": " + sink.problem);
  }
  if (owner) owner->applyMass();
}

void PhysicsWorld::Impl::attach(Collider2D& c) {
  // A collider already registered is not added twice, only rebuilt.
  if (std::find(colliders.begin(), colliders.end(), &c) == colliders.end()) {
    c.slot_ = colliders.size();
    colliders.push_back(&c);
    collidersOn[&c.gameObject()].push_back(&c);
  }
  // The id is given once and survives detaching, which keeps pair keys and their order stable.
  if (c.id_ == 0) c.id_ = ++ids;
  build(c);
}

void PhysicsWorld::Impl::detach(Collider2D& c) {
  unbuild(c);
  c.reattach_ = false;
  auto it = std::find(colliders.begin(), colliders.end(), &c);
  if (it == colliders.end()) return;
  // Everything behind the removed collider moves down by one: taking out slot 2 of five turns
  // slots 3 and 4 into 2 and 3.
  for (auto at = colliders.erase(it); at != colliders.end(); ++at) --(*at)->slot_;
  if (auto on = collidersOn.find(&c.gameObject()); on != collidersOn.end()) {
    std::erase(on->second, &c);
    if (on->second.empty()) collidersOn.erase(on);
  }
  // The due list holds plain pointers, so a detached collider has to leave it.
  if (c.refreshDue_) std::erase(due, &c);
  c.refreshDue_ = false;
}

void PhysicsWorld::Impl::markDue(Collider2D& c) {
  if (c.refreshDue_) return;
  c.refreshDue_ = true;
  due.push_back(&c);
}

void PhysicsWorld::Impl::objectChanged(GameObject& o) {
  if (!writingBack) moved.note(o);
}

void PhysicsWorld::Impl::refreshDue() {
  if (moved.takeEverything())
    for (Collider2D* c : colliders) markDue(*c);
  moved.takeTrees([&](const GameObject& o) { forCollidersOn(o, [&](Collider2D& c) { markDue(c); }); });
  // Sorted by slot, so rebuilds run in list order however the changes came in.
  std::sort(due.begin(), due.end(), [](Collider2D* a, Collider2D* b) { return a->slot_ < b->slot_; });
  std::vector<Collider2D*> now;
  // The list is taken over and the flags are cleared before any refresh runs, so a collider marked
  // meanwhile goes into the fresh list for the next round.
  now.swap(due);
  for (Collider2D* c : now) c->refreshDue_ = false;
  for (Collider2D* c : now) {
    // A refresh may detach another due collider (its memory stays until the frame ends).
    if (c->slot_ < colliders.size() && colliders[c->slot_] == c) refresh(*c);
  }
}

void PhysicsWorld::Impl::refresh(Collider2D& c) {
  if (c.reattach_) {
    build(c);
    return;
  }
  if (c.layer() != c.placedLayer_) {
    // Its object changed layer: pairs are filtered again with the new one.
    c.placedLayer_ = c.layer();
    for (b2Fixture* f : c.fixtures_) f->Refilter();
  }
  Transform& ct = c.transform();
  uint64_t count = ct.changeCount();
  if (count == c.syncedCount_) return;
  c.syncedCount_ = count;
  Rigidbody2D* owner = nearestBody(c);
  if (owner != c.owner_ || (!owner && !c.staticBody_)) {
    build(c);
    return;
  }
  Vec3 s = ct.lossyScale();
  // The tolerance grows with scales above 1: 0.001 at scale 100, but 0.00001 at scale 0.5.
  bool scaled = !near(s.x, c.placedScale_.x, 1e-5f * std::max(1.0f, std::fabs(s.x))) ||
                !near(s.y, c.placedScale_.y, 1e-5f * std::max(1.0f, std::fabs(s.y)));
  if (!owner) {
    if (scaled) {
      build(c);
      return;
    }
    Vec3 p = ct.position();
    if (!usable(p)) return;
    float a = ct.eulerZ() * kDeg2Rad;
    b2Vec2 cur = c.staticBody_->GetPosition();
    // A static collider that only moved or turned keeps its fixtures; its body is moved, and only
    // if the pose really differs.
    if (cur.x != p.x || cur.y != p.y || c.staticBody_->GetAngle() != a) c.staticBody_->SetTransform({p.x, p.y}, a);
    return;
  }
  Vec2 at;
  float angle;
  relativePose(owner->transform(), ct, at, angle);
  // The pose is compared relative to the body, so a collider carried along by its body is not
  // rebuilt.
  if (scaled || !near(at.x, c.placedAt_.x, 1e-4f) || !near(at.y, c.placedAt_.y, 1e-4f) ||
      std::fabs(angleDelta(angle, c.placedAngle_)) > 1e-3f) {
    build(c);
  }
}

}  // namespace wompel
