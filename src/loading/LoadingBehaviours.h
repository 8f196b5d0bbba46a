#pragma once
// Makes the loading overlay known to the type registry, so scene files can name them.
namespace wompel {

class TypeRegistry;

void registerLoadingBehaviours(TypeRegistry& registry);

}  // namespace wompel
