#pragma once
// Makes the map's behaviours known to the type registry, so scene files can name them.
namespace wompel {

class TypeRegistry;

void registerMapBehaviours(TypeRegistry& registry);

}  // namespace wompel
