/*
 * Registers the score server client and its demo as component types.
 */
#include "net/NetBehaviours.h"

#include "net/NetDemo.h"
#include "net/WebRequest.h"
#include "platform/TypeRegistry.h"

namespace wompel {

void registerNetBehaviours(TypeRegistry& registry) {
  registry.add<WebRequest>().add<NetDemo>();
}

}  // namespace wompel
