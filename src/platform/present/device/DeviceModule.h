#pragma once
// Entry point of the device module for the presentation module.
#include "platform/present/device/Device.h"

namespace wompel {

class Engine;

// Adds the Device system (once).
Device& installDevice(Engine& engine, const DeviceOptions& options);

}  // namespace wompel
