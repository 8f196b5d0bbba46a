/*
 * Adds AudioManager alone; Sound entries are values inside it, not components.
 */
#include "audio/AudioBehaviours.h"

#include "audio/AudioManager.h"
#include "platform/TypeRegistry.h"

namespace wompel {

void registerAudioBehaviours(TypeRegistry& registry) {
  registry.add<AudioManager>();
}

}  // namespace wompel
