#pragma once
// Registers every behaviour of the game with the type registry, so scene files
// can name them. One line per behaviour class.
namespace wompel {

class TypeRegistry;

void registerBehaviours(TypeRegistry& registry);

}  // namespace wompel
