#include "platform/physics/PhysicsModule.h"

namespace wompel {

void registerPhysicsComponents(TypeRegistry&) {}
void installPhysics(Engine&) {}

}  // namespace wompel
