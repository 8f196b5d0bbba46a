#pragma once
// Makes the car's behaviours known to the type registry, so scene files can name them.
namespace wompel {

class TypeRegistry;

void registerVehicleBehaviours(TypeRegistry& registry);

}  // namespace wompel
