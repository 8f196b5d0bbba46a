#pragma once
// Makes the sound behaviours known to the type registry, so scene files can name them.
namespace wompel {

class TypeRegistry;

void registerAudioBehaviours(TypeRegistry& registry);

}  // namespace wompel
