#pragma once
// Registers every behaviour of the game with the type registry, so scene files
// can name them. Each subsystem lists its own classes in its own function, so
// work on one subsystem does not touch the others' lists.
namespace wompel {

class TypeRegistry;

void registerBehaviours(TypeRegistry& registry);

void registerMenuBehaviours(TypeRegistry& registry);      // src/menu/MenuBehaviours.cpp
void registerMapBehaviours(TypeRegistry& registry);       // src/map/MapBehaviours.cpp
void registerWorkshopBehaviours(TypeRegistry& registry);  // src/workshop/WorkshopBehaviours.cpp

}  // namespace wompel
