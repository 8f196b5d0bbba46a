#pragma once
// The physics world's insides, shared by the files that implement it by
// concern: PhysicsWorld.cpp (set-up and the public calls), PhysicsContacts.cpp
// (Box2D's callbacks and the trigger reports), PhysicsColliders.cpp (fixtures
// and the watch on moved objects), PhysicsBodies.cpp (bodies to and from
// Box2D around a step) and PhysicsJoints.cpp.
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
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/WheelJoint2D.h"

namespace wompel {

struct PhysicsWorld::Impl : b2ContactListener, b2ContactFilter, b2DestructionListener, Engine::ObjectWatcher {
  using PairKey = std::pair<uint64_t, uint64_t>;

  static bool usable(Vec3 v) { return geometry::withinWorld(v.xy()); }

  static int depthOf(const GameObject& o) {
    int d = 0;
    for (const GameObject* p = o.parent(); p; p = p->parent()) ++d;
    return d;
  }

  // Pose of `child` in the unscaled frame of `frame` (position and turn only).
  static void relativePose(const Transform& frame, const Transform& child, Vec2& at, float& angleDeg) {
    Quat inv = frame.rotation().inverse();
    at = inv.rotate(child.position() - frame.position()).xy();
    angleDeg = (inv * child.rotation()).zDegrees();
  }

  static bool near(float a, float b, float tol) { return std::fabs(a - b) <= tol; }

  static float angleDelta(float a, float b) {
    float d = std::fmod(a - b, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
  }

  enum class Report { Enter, Stay, Exit };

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

  static void forget(Collider2D& c);

  // ---- Box2D callbacks (inside Step, or inside fixture/body removal) ----

  bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override;
  bool sensorPair(b2Contact* contact, Collider2D*& a, Collider2D*& b);
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture* fixture) override;

  // ---- reports ----

  // Copied, since a report may add or remove components. Memory of removed
  // components is freed only at the end of the frame, so the pointers stay
  // valid while the reports run; isAlive tells whether one is still there.
  static void receivers(Collider2D& c, std::vector<Behaviour*>& out);
  static void call(Report kind, Behaviour& b, Collider2D& other);

  // Sends one report to both sides. Enter and stay stop as soon as a behaviour
  // ends the overlap (the exit has then been sent in its place). `pair` is the
  // overlap's entry; exits have none.
  void deliver(Report kind, Collider2D* a, Collider2D* b, const Pair* pair = nullptr);

  // Ended overlaps first, then new ones, then lasting ones: something that left
  // one zone and entered the next within a step is out of the first before it
  // is in the second, whichever zone was made first.
  void dispatch();
  void flushExitsOf(Collider2D& c);
  void dropExitsOf(Collider2D& c);

  // ---- colliders ----

  static Rigidbody2D* nearestBody(const Collider2D& c) { return c.gameObject().getComponentInParent<Rigidbody2D>(); }

  void unbuild(Collider2D& c);
  void build(Collider2D& c);
  void attach(Collider2D& c);
  void detach(Collider2D& c);
  void markDue(Collider2D& c);
  void objectChanged(GameObject& o) override;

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
  void refreshDue();

  // A collider moved or re-parented by code since the last step.
  void refresh(Collider2D& c);

  // ---- bodies ----

  void teleportIfMoved(Rigidbody2D& rb);

  // Puts the body where its transform is; keeps the turn count of the body.
  void teleport(Rigidbody2D& rb);
  void applyForces(Rigidbody2D& rb);
  void holdFrozen(Rigidbody2D& rb);

  // A body frozen on every axis cannot move by itself, yet Box2D keeps it awake
  // while it rests on the ground (each step's time of impact against the ground
  // wakes it again), which costs continuous collision for every such pair. It
  // sleeps until something that can move touches it, a joint holds it, or code
  // wakes, moves or frees it.
  static void sleepIfHeld(Rigidbody2D& rb);
  static bool inNumbers(const b2Body& b);

  // Wild settings (a force or joint far beyond reason) can overflow a body's
  // motion; it goes back to its last pose at rest instead of spreading NaN.
  void putBack(Rigidbody2D& rb);
  void sortBodies();

  static bool live(const Rigidbody2D& rb) { return rb.body_ && rb.body_->IsEnabled(); }

  void preStep();
  void postStep();

  // ---- joints ----

  b2Body* groundBody();
  void tryConnect(WheelJoint2D& j);
  void destroyJoint(WheelJoint2D& j);
};

}  // namespace wompel
