/*
 * Creates the Device system on the first call; later calls return the existing one and ignore
 * their options.
 */
#include "platform/present/device/DeviceModule.h"

#include "platform/Engine.h"

namespace wompel {

Device& installDevice(Engine& engine, const DeviceOptions& options) {
  if (Device* d = engine.system<Device>()) return *d;
  return *engine.emplaceSystem<Device>(engine, options);
}

}  // namespace wompel
