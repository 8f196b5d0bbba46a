#pragma once
// The physics system: one Box2D world stepped at the engine's fixed step with
// fixed iteration counts, so the same inputs give the same run. After each step
// it writes body poses into the transforms and dispatches trigger reports.
#include <cstdint>
#include <memory>

#include "core/Math.h"
#include "platform/EngineSystem.h"

class b2World;
class b2Body;

namespace wompel {

class Engine;
class Rigidbody2D;
class Collider2D;
class WheelJoint2D;

class PhysicsWorld : public EngineSystem {
public:
  static constexpr int kVelocityIterations = 8;
  static constexpr int kPositionIterations = 3;

  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // m/s², default (0, -9.81).
  Vec2 gravity() const;
  void setGravity(Vec2 g);

  // Colliders on these two layers pass through each other (triggers included).
  void ignoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool getIgnoreLayerCollision(int layerA, int layerB) const;

  // Steps the world once; the engine calls it through physicsStep.
  void step(float dt);
  uint64_t stepCount() const;
  // Bodies in the Box2D world, the hidden static ones of body-less colliders included.
  int box2dBodyCount() const;

  void physicsStep(Engine& engine, float dt) override;
  void onSceneUnloading(Engine& engine) override;

  // Used by the components.
  Engine& engine() const;
  b2World& box2d();
  uint64_t nextId();
  void addBody(Rigidbody2D& body);
  void removeBody(Rigidbody2D& body);
  void attachCollider(Collider2D& collider);
  void detachCollider(Collider2D& collider, bool removing);
  void addJoint(WheelJoint2D& joint);
  void removeJoint(WheelJoint2D& joint);
  void tryConnect(WheelJoint2D& joint);
  // Reports the exits of overlaps ended by removing a collider (it is still in memory).
  void flushExitsOf(Collider2D& collider);
  // Takes a collider out without reports (it is being torn down).
  void dropCollider(Collider2D& collider);
  // Re-attaches the colliders below obj whose nearest body changed.
  void reattachBelow(class GameObject& obj);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wompel
