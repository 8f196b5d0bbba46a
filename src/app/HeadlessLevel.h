#pragma once
// A headless engine with the game's behaviours and a fresh, quiet player in
// memory: how the bot runs are recorded and how the score server runs an
// uploaded race again (src/verify).
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"

namespace wompel {

class IngameManager;

struct HeadlessLevel {
  MemorySettingsStore settings;
  std::unique_ptr<Engine> engine;

  HeadlessLevel(const std::string& assetDir, bool autopilot);
  // Loads the scene and runs the frame that brings it in.
  bool load(const std::string& scene, std::string& error);
  IngameManager* race();
};

}  // namespace wompel
