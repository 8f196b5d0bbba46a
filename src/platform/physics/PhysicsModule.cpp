/*
 * Registers the physics component types and gives an engine its PhysicsWorld, the system a
 * collider looks up when it is enabled.
 */
#include "platform/physics/PhysicsModule.h"

#include "platform/Engine.h"
#include "platform/TypeRegistry.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/WheelJoint2D.h"

namespace wompel {

void registerPhysicsComponents(TypeRegistry& registry) {
  registry.add<Rigidbody2D>()
      .add<CircleCollider2D>()
      .add<BoxCollider2D>()
      .add<PolygonCollider2D>()
      .add<EdgeCollider2D>()
      .add<WheelJoint2D>();
}

void installPhysics(Engine& engine) {
  // A second call keeps the existing world and its bodies.
  if (!engine.system<PhysicsWorld>()) engine.emplaceSystem<PhysicsWorld>(engine);
}

}  // namespace wompel
