#pragma once
// Makes the workshop's behaviours known to the type registry, so scene files can name them.
namespace wompel {

class TypeRegistry;

void registerWorkshopBehaviours(TypeRegistry& registry);

}  // namespace wompel
