/*
 * Adds WorkshopManager to the type registry handed in by the caller.
 */
#include "workshop/WorkshopBehaviours.h"

#include "platform/TypeRegistry.h"
#include "workshop/WorkshopManager.h"

namespace wompel {

void registerWorkshopBehaviours(TypeRegistry& registry) { registry.add<WorkshopManager>(); }

}  // namespace wompel
