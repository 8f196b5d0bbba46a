#pragma once
// Makes the track's zones, hazards and scenery known to the type registry, so scene files can name them.
namespace wompel {

class TypeRegistry;

void registerTrackBehaviours(TypeRegistry& registry);

}  // namespace wompel
