#pragma once
// A headless engine that knows every game behaviour, for the targets that load
// scenes. Quiet: its log lines would drown libFuzzer's output.
#include <memory>

#include "FuzzSupport.h"
#include "app/RegisterBehaviours.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/device/DeviceModule.h"

namespace wompel::fuzz {

inline std::unique_ptr<Engine> makeGameEngine(EngineOptions options) {
  if (options.assetDir.empty()) options.assetDir = assetDir();
  auto engine = std::make_unique<Engine>(options);
  engine->log().setEchoToStderr(false);
  installDevice(*engine, DeviceOptions{});
  installPhysics(*engine);
  installPresentation(*engine, PresentationOptions{});
  registerBehaviours(engine->types());
  return engine;
}

}  // namespace wompel::fuzz
