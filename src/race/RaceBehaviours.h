#pragma once
// Makes the race's behaviours known to the type registry, so scene files can name them.
namespace wompel {

class TypeRegistry;

void registerRaceBehaviours(TypeRegistry& registry);

}  // namespace wompel
