#pragma once
// Registers every behaviour of the game with the type registry, so scene files
// can name them. Each subsystem lists its own classes behind its own header
// (race/RaceBehaviours.h, menu/MenuBehaviours.h, ...); this calls them all.
namespace wompel {

class TypeRegistry;

void registerBehaviours(TypeRegistry& registry);

}  // namespace wompel
