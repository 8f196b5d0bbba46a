#include "app/RegisterBehaviours.h"
#include "menu/PlayerAndSettings.h"
#include "platform/TypeRegistry.h"

namespace wompel {

void registerMenuBehaviours(TypeRegistry& registry) { registry.add<PlayerAndSettings>(); }

}  // namespace wompel
