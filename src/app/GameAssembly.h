#pragma once
// The one way a game engine is put together: the device (screen, network
// reachability, services), physics, the presentation (window or offscreen
// picture, sound) and every behaviour of the game. The game, the bot-run
// recorder, the tests and the benchmarks all call it, so their engines have
// the same systems in the same order.
#include "platform/present/PresentationModule.h"
#include "platform/present/device/DeviceModule.h"

namespace wompel {

class Engine;
class Device;

Device& installGame(Engine& engine, const DeviceOptions& device = {}, const PresentationOptions& presentation = {});

}  // namespace wompel
