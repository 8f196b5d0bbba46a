/*
 * Looks the race up by tag at every call; callers must be ready for nullptr.
 */
#include "vehicle/RaceEvents.h"

#include "data/GameTags.h"
#include "platform/Engine.h"

namespace wompel {

RaceEvents* RaceEvents::find(Engine& engine) {
  GameObject* hub = engine.findWithTag(gametags::kIngameManager);
  return hub ? hub->getComponent<RaceEvents>() : nullptr;
}

}  // namespace wompel
