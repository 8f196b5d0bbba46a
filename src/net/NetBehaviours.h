#pragma once
// Makes the score server client known to the type registry, so scene files can name them.
namespace wompel {

class TypeRegistry;

void registerNetBehaviours(TypeRegistry& registry);

}  // namespace wompel
