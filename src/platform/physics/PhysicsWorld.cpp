#include "platform/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/MovedObjects.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsGeometry.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/WheelJoint2D.h"

namespace wompel {

namespace {

using PairKey = std::pair<uint64_t, uint64_t>;

bool usable(Vec3 v) { return geometry::withinWorld(v.xy()); }

int depthOf(const GameObject& o) {
  int d = 0;
  for (const GameObject* p = o.parent(); p; p = p->parent()) ++d;
  return d;
}

// Pose of `child` in the unscaled frame of `frame` (position and turn only).
void relativePose(const Transform& frame, const Transform& child, Vec2& at, float& angleDeg) {
  Quat inv = frame.rotation().inverse();
  at = inv.rotate(child.position() - frame.position()).xy();
  angleDeg = (inv * child.rotation()).zDegrees();
}

bool near(float a, float b, float tol) { return std::fabs(a - b) <= tol; }

float angleDelta(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

enum class Report { Enter, Stay, Exit };

// Turns a collider's object-space shapes into fixtures on its body.
class FixtureBuilder : public ShapeSink {
public:
  FixtureBuilder(b2Body& body, const Collider2D& c, Vec2 at, float angleDeg, Vec2 scale)
      : body_(body), collider_(c), at_(at), scale_(scale),
        cos_(detmath::cosf(angleDeg * kDeg2Rad)), sin_(detmath::sinf(angleDeg * kDeg2Rad)) {}

  std::vector<b2Fixture*> fixtures;
  std::string problem;

  void circle(Vec2 center, float radius) override {
    float r = radius * std::max(std::fabs(scale_.x), std::fabs(scale_.y));
    b2Vec2 p = place(center);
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
          return b2DistanceSquared(v, w) > 4 * (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        });
        if (apart) vs.push_back(v);
      }
      std::vector<Vec2> kept;
      for (b2Vec2 v : vs) kept.push_back({v.x, v.y});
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
    def.userData.pointer = reinterpret_cast<uintptr_t>(&collider_);
    fixtures.push_back(body_.CreateFixture(&def));
  }

  b2Body& body_;
  const Collider2D& collider_;
  Vec2 at_, scale_;
  float cos_, sin_;
};

}  // namespace

struct PhysicsWorld::Impl : b2ContactListener, b2ContactFilter, b2DestructionListener, Engine::ObjectWatcher {
  struct Pair {
    Collider2D* a = nullptr;  // lower id
    Collider2D* b = nullptr;
    int contacts = 0;
    bool reported = false;    // enter has been sent
    bool ended = false;       // ended while reports were sent; erased after them
    uint64_t enteredStep = 0; // the step whose reports sent the enter
  };
  struct Ended {
    Collider2D* a;
    Collider2D* b;
  };

  Engine& engine;
  b2World world{b2Vec2(0.0f, -9.81f)};
  b2Body* ground = nullptr;
  std::vector<Rigidbody2D*> bodies;
  std::vector<Collider2D*> colliders;  // in the order they were attached (slot_)
  // Colliders are looked at before a step only when their object (or one
  // above it) moved or changed layer, or their body went: the engine's object
  // watcher says which; the physics' own write-back is no move.
  std::unordered_map<const GameObject*, std::vector<Collider2D*>> collidersOn;
  MovedObjects moved;
  bool writingBack = false;
  std::vector<Collider2D*> due;
  std::vector<WheelJoint2D*> joints;
  // Ordered by the colliders' ids, so reports go out in the same order every
  // run. Looked up only when an overlap begins or ends; the reports walk it.
  std::map<PairKey, Pair> pairs;
  bool dispatching = false;
  bool delivering = false;
  std::vector<Behaviour*> receiversA, receiversB;  // reused by every report
  std::vector<Ended> ended;  // overlaps ended by switching off, reported with the next step
  uint32_t ignore[Layers::kCount] = {};
  uint64_t ids = 0;
  uint64_t steps = 0;
  bool inStep = false;
  bool quiet = false;        // a scene is being torn down: no reports
  bool bodiesSorted = false;

  explicit Impl(Engine& e) : engine(e) {
    world.SetContactListener(this);
    world.SetContactFilter(this);
    world.SetDestructionListener(this);
    world.SetAllowSleeping(true);
    world.SetContinuousPhysics(true);
    engine.addObjectWatcher(this);
  }

  ~Impl() override {
    engine.removeObjectWatcher(this);
    // The world goes first: components that outlive it must not touch Box2D.
    for (auto* b : bodies) {
      b->body_ = nullptr;
      b->world_ = nullptr;
    }
    for (auto* c : colliders) forget(*c);
    for (auto* j : joints) {
      j->joint_ = nullptr;
      j->world_ = nullptr;
    }
  }

  static void forget(Collider2D& c) {
    c.fixtures_.clear();
    c.staticBody_ = nullptr;
    c.owner_ = nullptr;
    c.world_ = nullptr;
  }

  // ---- Box2D callbacks (inside Step, or inside fixture/body removal) ----

  bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
    Collider2D* a = colliderOf(fa);
    Collider2D* b = colliderOf(fb);
    if (!a || !b) return true;
    int la = a->layer(), lb = b->layer();
    if (la < 0 || la >= Layers::kCount || lb < 0 || lb >= Layers::kCount) return true;
    return ((ignore[la] >> lb) & 1u) == 0;
  }

  bool sensorPair(b2Contact* contact, Collider2D*& a, Collider2D*& b) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    if (!fa->IsSensor() && !fb->IsSensor()) return false;
    a = colliderOf(fa);
    b = colliderOf(fb);
    if (!a || !b || a == b) return false;
    if (a->id_ > b->id_) std::swap(a, b);
    return true;
  }

  void BeginContact(b2Contact* contact) override {
    Collider2D *a, *b;
    if (!sensorPair(contact, a, b)) return;
    Pair& p = pairs[{a->id_, b->id_}];
    if (p.contacts == 0) {
      p.a = a;
      p.b = b;
    }
    ++p.contacts;
  }

  void EndContact(b2Contact* contact) override {
    Collider2D *a, *b;
    if (!sensorPair(contact, a, b)) return;
    auto it = pairs.find({a->id_, b->id_});
    if (it == pairs.end() || it->second.ended || --it->second.contacts > 0) return;
    if (inStep) return;  // the scan after the step reports it
    if (it->second.reported && !quiet) ended.push_back({a, b});
    if (dispatching) {
      it->second.ended = true;  // the reports in progress hold on to it
    } else {
      pairs.erase(it);
    }
  }

  void SayGoodbye(b2Joint* joint) override {
    auto* j = reinterpret_cast<WheelJoint2D*>(joint->GetUserData().pointer);
    if (j && j->joint_ == joint) {
      j->joint_ = nullptr;
      j->broken_ = true;
    }
  }

  void SayGoodbye(b2Fixture* fixture) override {
    if (Collider2D* c = colliderOf(fixture)) {
      auto& fs = c->fixtures_;
      fs.erase(std::remove(fs.begin(), fs.end(), fixture), fs.end());
    }
  }

  // ---- reports ----

  // Copied, since a report may add or remove components. Memory of removed
  // components is freed only at the end of the frame, so the pointers stay
  // valid while the reports run; isAlive tells whether one is still there.
  static void receivers(Collider2D& c, std::vector<Behaviour*>& out) {
    GameObject& o = c.gameObject();
    const auto& own = o.behaviours();
    out.assign(own.begin(), own.end());
    if (c.owner_ && &c.owner_->gameObject() != &o) {
      const auto& body = c.owner_->gameObject().behaviours();
      out.insert(out.end(), body.begin(), body.end());
    }
  }

  static void call(Report kind, Behaviour& b, Collider2D& other) {
    switch (kind) {
      case Report::Enter: b.onTriggerEnter2D(other); break;
      case Report::Stay: b.onTriggerStay2D(other); break;
      case Report::Exit: b.onTriggerExit2D(other); break;
    }
  }

  // Sends one report to both sides. Enter and stay stop as soon as a behaviour
  // ends the overlap (the exit has then been sent in its place). `pair` is the
  // overlap's entry; exits have none.
  void deliver(Report kind, Collider2D* a, Collider2D* b, const Pair* pair = nullptr) {
    if (quiet) return;
    // Nested reports (a behaviour switching a collider off mid-report) get their own lists.
    std::vector<Behaviour*> sideA, sideB;
    bool outer = !delivering;
    std::vector<Behaviour*>& ra = outer ? receiversA : sideA;
    std::vector<Behaviour*>& rb = outer ? receiversB : sideB;
    receivers(*a, ra);
    receivers(*b, rb);
    if (ra.empty() && rb.empty()) return;
    delivering = true;
    auto stillOn = [&] { return !pair || (pair->contacts > 0 && !pair->ended); };
    auto send = [&](std::vector<Behaviour*>& to, Collider2D& other) {
      for (Behaviour* x : to) {
        if (!stillOn()) return false;
        if (x->isAlive() && x->isActiveAndEnabled()) call(kind, *x, other);
      }
      return true;
    };
    if (send(ra, *b)) send(rb, *a);
    if (outer) delivering = false;
  }

  // Ended overlaps first, then new ones, then lasting ones: something that left
  // one zone and entered the next within a step is out of the first before it
  // is in the second, whichever zone was made first.
  void dispatch() {
    std::vector<Ended> exits;
    exits.swap(ended);
    for (auto& e : exits) deliver(Report::Exit, e.a, e.b);

    // Overlaps that end while the reports run stay in the map (marked) until
    // the reports are done, so the walks below never lose their place.
    dispatching = true;
    for (auto it = pairs.begin(); it != pairs.end();) {
      if (it->second.ended || it->second.contacts > 0) {
        ++it;
        continue;
      }
      Pair gone = it->second;
      it = pairs.erase(it);
      if (gone.reported) deliver(Report::Exit, gone.a, gone.b);
    }
    for (auto& [key, p] : pairs) {
      if (p.ended || p.contacts <= 0 || p.reported) continue;
      p.reported = true;
      p.enteredStep = steps;
      deliver(Report::Enter, p.a, p.b, &p);
    }
    for (auto& [key, p] : pairs) {
      if (p.ended || p.contacts <= 0 || !p.reported || p.enteredStep == steps) continue;
      deliver(Report::Stay, p.a, p.b, &p);
    }
    dispatching = false;
    std::erase_if(pairs, [](const auto& kv) { return kv.second.ended; });
  }

  void flushExitsOf(Collider2D& c) {
    std::vector<Ended> mine;
    auto keep = std::partition(ended.begin(), ended.end(), [&](const Ended& e) { return e.a != &c && e.b != &c; });
    mine.assign(keep, ended.end());
    ended.erase(keep, ended.end());
    for (auto& e : mine) deliver(Report::Exit, e.a, e.b);
  }

  void dropExitsOf(Collider2D& c) {
    ended.erase(std::remove_if(ended.begin(), ended.end(), [&](const Ended& e) { return e.a == &c || e.b == &c; }),
                ended.end());
  }

  // ---- colliders ----

  static Rigidbody2D* nearestBody(const Collider2D& c) { return c.gameObject().getComponentInParent<Rigidbody2D>(); }

  void unbuild(Collider2D& c) {
    Rigidbody2D* owner = c.owner_;
    for (b2Fixture* f : std::vector<b2Fixture*>(c.fixtures_)) f->GetBody()->DestroyFixture(f);
    c.fixtures_.clear();
    if (c.staticBody_) {
      world.DestroyBody(c.staticBody_);
      c.staticBody_ = nullptr;
    }
    c.owner_ = nullptr;
    if (owner && owner->body_) owner->applyMass();
  }

  void build(Collider2D& c) {
    if (!c.fixtures_.empty() || c.staticBody_) unbuild(c);
    c.reattach_ = false;
    Transform& ct = c.transform();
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
    c.fixtures_ = std::move(sink.fixtures);
    if (!sink.problem.empty()) {
      engine.log().warn("Physics: " + std::string(c.typeName()) + " on \"" + c.gameObject().path() + "\": " + sink.problem);
    }
    if (owner) owner->applyMass();
  }

  void attach(Collider2D& c) {
    if (std::find(colliders.begin(), colliders.end(), &c) == colliders.end()) {
      c.slot_ = colliders.size();
      colliders.push_back(&c);
      collidersOn[&c.gameObject()].push_back(&c);
    }
    if (c.id_ == 0) c.id_ = ++ids;
    build(c);
  }

  void detach(Collider2D& c) {
    unbuild(c);
    c.reattach_ = false;
    auto it = std::find(colliders.begin(), colliders.end(), &c);
    if (it == colliders.end()) return;
    for (auto at = colliders.erase(it); at != colliders.end(); ++at) --(*at)->slot_;
    if (auto on = collidersOn.find(&c.gameObject()); on != collidersOn.end()) {
      std::erase(on->second, &c);
      if (on->second.empty()) collidersOn.erase(on);
    }
    if (c.refreshDue_) std::erase(due, &c);
    c.refreshDue_ = false;
  }

  void markDue(Collider2D& c) {
    if (c.refreshDue_) return;
    c.refreshDue_ = true;
    due.push_back(&c);
  }

  void objectChanged(GameObject& o) override {
    if (!writingBack) moved.note(o);
  }

  template <class Visit>
  void forCollidersOn(const GameObject& o, Visit visit) {
    if (auto it = collidersOn.find(&o); it != collidersOn.end())
      for (Collider2D* c : it->second) visit(*c);
  }
  // The colliders on `o` and below it.
  template <class Visit>
  void forCollidersBelow(const GameObject& o, Visit visit) {
    forEachInTree(o, [&](const GameObject& at) { forCollidersOn(at, visit); });
  }

  // Those that may have moved, changed layer or lost their body, in the order
  // they were attached (so a rebuild happens in the same order every run).
  void refreshDue() {
    if (moved.takeEverything())
      for (Collider2D* c : colliders) markDue(*c);
    moved.takeTrees([&](const GameObject& o) { forCollidersOn(o, [&](Collider2D& c) { markDue(c); }); });
    std::sort(due.begin(), due.end(), [](Collider2D* a, Collider2D* b) { return a->slot_ < b->slot_; });
    std::vector<Collider2D*> now;
    now.swap(due);
    for (Collider2D* c : now) c->refreshDue_ = false;
    for (Collider2D* c : now) {
      // A refresh may detach another due collider (its memory stays until the frame ends).
      if (c->slot_ < colliders.size() && colliders[c->slot_] == c) refresh(*c);
    }
  }

  // A collider moved or re-parented by code since the last step.
  void refresh(Collider2D& c) {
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
      if (cur.x != p.x || cur.y != p.y || c.staticBody_->GetAngle() != a) c.staticBody_->SetTransform({p.x, p.y}, a);
      return;
    }
    Vec2 at;
    float angle;
    relativePose(owner->transform(), ct, at, angle);
    if (scaled || !near(at.x, c.placedAt_.x, 1e-4f) || !near(at.y, c.placedAt_.y, 1e-4f) ||
        std::fabs(angleDelta(angle, c.placedAngle_)) > 1e-3f) {
      build(c);
    }
  }

  // ---- bodies ----

  void teleportIfMoved(Rigidbody2D& rb) {
    uint64_t count = rb.transform().changeCount();
    if (count == rb.syncedCount_) return;
    rb.syncedCount_ = count;
    bodiesSorted = false;
    teleport(rb);
  }

  // Puts the body where its transform is; keeps the turn count of the body.
  void teleport(Rigidbody2D& rb) {
    b2Body* body = rb.body_;
    Transform& t = rb.transform();
    Vec3 p = t.position();
    if (!usable(p)) {
      engine.log().warn("Physics: \"" + rb.gameObject().path() + "\" moved to an invalid position; body kept");
      return;
    }
    b2Vec2 cur = body->GetPosition();
    float curAngle = body->GetAngle();
    float curDeg = curAngle * kRad2Deg;
    float e = t.eulerZ();
    float deg = e + 360.0f * std::round((curDeg - e) / 360.0f);
    float angle = std::fabs(deg - curDeg) < 1e-3f ? curAngle : deg * kDeg2Rad;
    b2Vec2 np(p.x, p.y);
    if (std::fabs(np.x - cur.x) < 1e-6f && std::fabs(np.y - cur.y) < 1e-6f) np = cur;
    if (np.x != cur.x || np.y != cur.y || angle != curAngle) {
      body->SetTransform(np, angle);
      body->SetAwake(true);
    }
    rb.frozenAt_ = {np.x, np.y};
  }

  void applyForces(Rigidbody2D& rb) {
    b2Body* body = rb.body_;
    Vec2 force = rb.pendingForce_;
    float torque = rb.pendingTorque_;
    rb.pendingForce_ = {};
    rb.pendingTorque_ = 0;
    if (body->GetType() != b2_dynamicBody) return;
    Vec2 free = rb.freezeMask();
    force = {force.x * free.x, force.y * free.y};
    if (force.x != 0 || force.y != 0) body->ApplyForceToCenter({force.x, force.y}, true);
    if (torque != 0) body->ApplyTorque(torque, true);
    if ((free.x == 0 || free.y == 0) && body->IsAwake()) {
      // Frozen axes: no velocity and no gravity along them, so a resting frozen
      // body stays exactly still (and may sleep).
      b2Vec2 v = body->GetLinearVelocity();
      b2Vec2 nv(v.x * free.x, v.y * free.y);
      if (nv.x != v.x || nv.y != v.y) body->SetLinearVelocity(nv);
      float s = body->GetGravityScale() * body->GetMass();
      b2Vec2 g = world.GetGravity();
      b2Vec2 cancel(free.x == 0 ? -(s * g.x) : 0.0f, free.y == 0 ? -(s * g.y) : 0.0f);
      if (cancel.x != 0 || cancel.y != 0) body->ApplyForceToCenter(cancel, false);
    }
  }

  void holdFrozen(Rigidbody2D& rb) {
    b2Body* body = rb.body_;
    Vec2 free = rb.freezeMask();
    if (free.x != 0 && free.y != 0) return;
    b2Vec2 p = body->GetPosition();
    b2Vec2 np(free.x == 0 ? rb.frozenAt_.x : p.x, free.y == 0 ? rb.frozenAt_.y : p.y);
    if (np.x != p.x || np.y != p.y) body->SetTransform(np, body->GetAngle());
    b2Vec2 v = body->GetLinearVelocity();
    b2Vec2 nv(v.x * free.x, v.y * free.y);
    if (nv.x != v.x || nv.y != v.y) body->SetLinearVelocity(nv);
  }

  // A body frozen on every axis cannot move by itself, yet Box2D keeps it awake
  // while it rests on the ground (each step's time of impact against the ground
  // wakes it again), which costs continuous collision for every such pair. It
  // sleeps until something that can move touches it, a joint holds it, or code
  // wakes, moves or frees it.
  static void sleepIfHeld(Rigidbody2D& rb) {
    b2Body* body = rb.body_;
    if (rb.constraints_ != RigidbodyConstraints2D::FreezeAll || body->GetType() != b2_dynamicBody ||
        !body->IsAwake() || body->GetJointList())
      return;
    for (b2ContactEdge* e = body->GetContactList(); e; e = e->next) {
      b2Contact* c = e->contact;
      if (c->IsTouching() && !c->GetFixtureA()->IsSensor() && !c->GetFixtureB()->IsSensor() &&
          e->other->GetType() != b2_staticBody)
        return;
    }
    body->SetAwake(false);
  }

  static bool inNumbers(const b2Body& b) {
    b2Vec2 p = b.GetPosition(), v = b.GetLinearVelocity();
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(b.GetAngle()) && std::isfinite(v.x) &&
           std::isfinite(v.y) && std::isfinite(b.GetAngularVelocity());
  }

  // Wild settings (a force or joint far beyond reason) can overflow a body's
  // motion; it goes back to its last pose at rest instead of spreading NaN.
  void putBack(Rigidbody2D& rb) {
    b2Body* body = rb.body_;
    Transform& t = rb.transform();
    Vec3 p = t.position();
    b2Vec2 at = usable(p) ? b2Vec2(p.x, p.y) : b2Vec2(0, 0);
    body->SetTransform(at, std::isfinite(t.eulerZ()) ? t.eulerZ() * kDeg2Rad : 0.0f);
    body->SetLinearVelocity({0, 0});
    body->SetAngularVelocity(0);
    rb.frozenAt_ = {at.x, at.y};
    if (!rb.overflowed_) {
      engine.log().warn("Physics: \"" + rb.gameObject().path() + "\": its motion overflowed; put back and stopped");
      rb.overflowed_ = true;
    }
  }

  void sortBodies() {
    if (bodiesSorted) return;
    std::vector<std::pair<int, Rigidbody2D*>> order;
    order.reserve(bodies.size());
    for (auto* b : bodies) order.push_back({depthOf(b->gameObject()), b});
    std::stable_sort(order.begin(), order.end(), [](auto& x, auto& y) {
      return x.first != y.first ? x.first < y.first : x.second->id_ < y.second->id_;
    });
    for (size_t i = 0; i < order.size(); ++i) bodies[i] = order[i].second;
    bodiesSorted = true;
  }

  static bool live(const Rigidbody2D& rb) { return rb.body_ && rb.body_->IsEnabled(); }

  void preStep() {
    sortBodies();
    for (size_t i = 0; i < bodies.size(); ++i) {
      Rigidbody2D& rb = *bodies[i];
      if (!live(rb)) continue;
      teleportIfMoved(rb);
      applyForces(rb);
      sleepIfHeld(rb);
      rb.awakeAtStep_ = rb.body_->IsAwake();
    }
    refreshDue();
    for (size_t i = 0; i < joints.size(); ++i) tryConnect(*joints[i]);
  }

  void postStep() {
    sortBodies();
    writingBack = true;
    // Only what moved is written back, so a level at rest keeps its transforms
    // (and whatever watches their change counts) still.
    for (auto* rb : bodies) {
      rb->wroteThisStep_ = false;
      if (!live(*rb) || rb->body_->GetType() == b2_staticBody) continue;
      b2Body* body = rb->body_;
      Transform& t = rb->transform();
      // A body that slept through the step has not moved, unless a parent body
      // moved it (parents come first, so that write is already done).
      if (!rb->awakeAtStep_ && !body->IsAwake() && t.changeCount() == rb->syncedCount_) continue;
      if (!inNumbers(*body)) putBack(*rb);
      if (body->GetType() == b2_dynamicBody) holdFrozen(*rb);
      rb->keepVelocity();
      b2Vec2 p = body->GetPosition();
      t.setPosition({p.x, p.y, t.position().z});
      t.setRotation(Quat::fromZDegrees(body->GetAngle() * kRad2Deg));
      rb->syncedCount_ = t.changeCount();
      rb->wroteThisStep_ = true;
    }
    writingBack = false;
    for (auto* rb : bodies) {
      if (!rb->wroteThisStep_) continue;
      forCollidersBelow(rb->gameObject(), [&](Collider2D& c) {
        if (!c.reattach_ && c.owner_ == rb) c.syncedCount_ = c.transform().changeCount();
      });
    }
  }

  // ---- joints ----

  b2Body* groundBody() {
    if (!ground) {
      b2BodyDef def;
      ground = world.CreateBody(&def);
    }
    return ground;
  }

  void tryConnect(WheelJoint2D& j) {
    if (j.joint_ || !j.wanted_ || j.broken_) return;
    Rigidbody2D* own = j.gameObject().getComponent<Rigidbody2D>();
    if (!own) {
      if (!j.warned_) {
        engine.log().warn("Physics: WheelJoint2D on \"" + j.gameObject().path() + "\" needs a Rigidbody2D on its object");
        j.warned_ = true;
      }
      return;
    }
    Rigidbody2D* other = j.connectedBody_.get();
    if (!other && j.hadConnected_) {
      j.broken_ = true;  // the body it held is gone
      return;
    }
    b2Body* bodyB = own->ensureBody();
    b2Body* bodyA = other ? other->ensureBody() : groundBody();
    if (!bodyA || !bodyB || bodyA == bodyB) return;
    if (live(*own)) teleportIfMoved(*own);
    if (other && live(*other)) teleportIfMoved(*other);

    Vec3 ownScale = own->transform().lossyScale();
    Vec3 worldAnchor = own->transform().transformPoint(Vec3(j.anchor_));
    if (j.autoConfigureConnectedAnchor_) {
      j.connectedAnchor_ = other ? other->transform().inverseTransformPoint(worldAnchor).xy() : worldAnchor.xy();
      // Once: a joint made again later (switched off and on, or in a copy) must
      // not take a compressed spring for its rest point. A new anchor or body
      // asks for it again (WheelJoint2D).
      j.autoConfigureConnectedAnchor_ = false;
      j.autoConfigured_ = true;
    }
    b2WheelJointDef def;
    def.bodyA = bodyA;
    def.bodyB = bodyB;
    def.localAnchorB.Set(j.anchor_.x * ownScale.x, j.anchor_.y * ownScale.y);
    if (other) {
      Vec3 s = other->transform().lossyScale();
      def.localAnchorA.Set(j.connectedAnchor_.x * s.x, j.connectedAnchor_.y * s.y);
    } else {
      def.localAnchorA.Set(j.connectedAnchor_.x, j.connectedAnchor_.y);
    }
    if (!geometry::withinWorld(Vec2{def.localAnchorA.x, def.localAnchorA.y}) ||
        !geometry::withinWorld(Vec2{def.localAnchorB.x, def.localAnchorB.y})) {
      if (!j.warned_) {
        engine.log().warn("Physics: WheelJoint2D on \"" + j.gameObject().path() + "\": an anchor lies beyond 100 km; no joint");
        j.warned_ = true;
      }
      return;
    }
    // In the connected body's frame, so a joint made again on a tilted car keeps its axis.
    float axisAngle = j.suspension_.angle * kDeg2Rad;
    def.localAxisA.Set(detmath::cosf(axisAngle), detmath::sinf(axisAngle));
    if (j.suspension_.frequency > 0 && std::isfinite(j.suspension_.frequency)) {
      // Bounded so the spring's stiffness stays a number the solver can use.
      b2LinearStiffness(def.stiffness, def.damping, std::min(j.suspension_.frequency, 1000.0f),
                        std::clamp(j.suspension_.dampingRatio, 0.0f, 100.0f), bodyA, bodyB);
    } else {
      def.enableLimit = true;  // no spring: the wheel holds its place on the axis
    }
    def.enableMotor = j.useMotor_;
    def.motorSpeed = WheelJoint2D::motorSpeedRadians(j.motor_);
    def.maxMotorTorque = WheelJoint2D::motorTorque(j.motor_);
    def.collideConnected = j.enableCollision_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&j);
    j.joint_ = world.CreateJoint(&def);
    j.hadConnected_ = other != nullptr;
  }

  void destroyJoint(WheelJoint2D& j) {
    if (j.joint_) {
      b2Joint* joint = j.joint_;
      j.joint_ = nullptr;
      world.DestroyJoint(joint);
    }
  }
};

PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}
PhysicsWorld::~PhysicsWorld() = default;

Vec2 PhysicsWorld::gravity() const {
  b2Vec2 g = impl_->world.GetGravity();
  return {g.x, g.y};
}

void PhysicsWorld::setGravity(Vec2 g) {
  if (!std::isfinite(g.x) || !std::isfinite(g.y)) return;
  impl_->world.SetGravity({g.x, g.y});
  for (b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext()) b->SetAwake(b->GetType() == b2_dynamicBody || b->IsAwake());
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignoreIt) {
  if (a < 0 || a >= Layers::kCount || b < 0 || b >= Layers::kCount) return;
  auto set = [&](int x, int y) {
    if (ignoreIt) {
      impl_->ignore[x] |= 1u << y;
    } else {
      impl_->ignore[x] &= ~(1u << y);
    }
  };
  set(a, b);
  set(b, a);
  // Existing contacts are filtered again in the next step.
  for (b2Body* body = impl_->world.GetBodyList(); body; body = body->GetNext()) {
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
  }
}

bool PhysicsWorld::getIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a >= Layers::kCount || b < 0 || b >= Layers::kCount) return false;
  return (impl_->ignore[a] >> b) & 1u;
}

void PhysicsWorld::step(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  Impl& w = *impl_;
  w.quiet = false;
  w.preStep();
  w.inStep = true;
  w.world.Step(dt, kVelocityIterations, kPositionIterations);
  w.inStep = false;
  ++w.steps;
  w.postStep();
  w.dispatch();
}

uint64_t PhysicsWorld::stepCount() const { return impl_->steps; }
int PhysicsWorld::box2dBodyCount() const { return impl_->world.GetBodyCount(); }

void PhysicsWorld::physicsStep(Engine&, float dt) { step(dt); }

void PhysicsWorld::onSceneUnloading(Engine&) {
  impl_->quiet = true;
  impl_->ended.clear();
}

Engine& PhysicsWorld::engine() const { return impl_->engine; }
b2World& PhysicsWorld::box2d() { return impl_->world; }
uint64_t PhysicsWorld::nextId() { return ++impl_->ids; }

void PhysicsWorld::addBody(Rigidbody2D& body) {
  auto& v = impl_->bodies;
  if (std::find(v.begin(), v.end(), &body) == v.end()) v.push_back(&body);
  impl_->bodiesSorted = false;
}

void PhysicsWorld::removeBody(Rigidbody2D& rb) {
  Impl& w = *impl_;
  for (auto* c : w.colliders) {
    if (c->owner_ == &rb) {
      w.unbuild(*c);
      c->reattach_ = true;  // joins the next body up (or becomes static) before the next step
      w.markDue(*c);
    }
  }
  if (rb.body_) {
    b2Body* body = rb.body_;
    rb.body_ = nullptr;
    w.world.DestroyBody(body);
  }
  w.bodies.erase(std::remove(w.bodies.begin(), w.bodies.end(), &rb), w.bodies.end());
}

void PhysicsWorld::attachCollider(Collider2D& c) { impl_->attach(c); }

void PhysicsWorld::detachCollider(Collider2D& c, bool removing) {
  impl_->detach(c);
  if (removing) impl_->flushExitsOf(c);
}

void PhysicsWorld::addJoint(WheelJoint2D& j) {
  auto& v = impl_->joints;
  if (std::find(v.begin(), v.end(), &j) == v.end()) v.push_back(&j);
  impl_->tryConnect(j);
}

void PhysicsWorld::removeJoint(WheelJoint2D& j) {
  impl_->destroyJoint(j);
  auto& v = impl_->joints;
  v.erase(std::remove(v.begin(), v.end(), &j), v.end());
}

void PhysicsWorld::tryConnect(WheelJoint2D& j) {
  impl_->destroyJoint(j);
  impl_->tryConnect(j);
}

void PhysicsWorld::flushExitsOf(Collider2D& c) { impl_->flushExitsOf(c); }

void PhysicsWorld::dropCollider(Collider2D& c) {
  impl_->detach(c);
  impl_->dropExitsOf(c);
}

void PhysicsWorld::reattachBelow(GameObject& obj) {
  for (size_t i = 0; i < impl_->colliders.size(); ++i) {
    Collider2D* c = impl_->colliders[i];
    GameObject& o = c->gameObject();
    if ((&o == &obj || o.isChildOf(obj)) && Impl::nearestBody(*c) != c->owner_) impl_->build(*c);
  }
}

}  // namespace wompel
