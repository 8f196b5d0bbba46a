#pragma once
// Physics components and the physics system.
namespace wompel {

class TypeRegistry;
class Engine;

void registerPhysicsComponents(TypeRegistry& registry);
void installPhysics(Engine& engine);

}  // namespace wompel
