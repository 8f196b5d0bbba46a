#include "app/RegisterBehaviours.h"
#include "platform/TypeRegistry.h"

namespace wompel {

void registerWorkshopBehaviours(TypeRegistry& /*registry*/) {}

}  // namespace wompel
