#pragma once
// Makes the menu's behaviours known to the type registry, so scene files can name them.
namespace wompel {

class TypeRegistry;

void registerMenuBehaviours(TypeRegistry& registry);

}  // namespace wompel
