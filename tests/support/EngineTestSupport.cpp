/*
 * Prepares engine options for a test data folder, saves a rendered frame as a PNG, and counts or
 * filters recorded event strings.
 */
#include "support/EngineTestSupport.h"

#include <algorithm>
#include <filesystem>

#include "platform/present/RenderSystem.h"

namespace wompel::test {

EngineOptions optionsWithAssets(const std::string& area) {
  EngineOptions o;
  o.assetDir = std::string(WOMPEL_TEST_DATA_DIR) + "/" + area;
  return o;
}

std::string shootFrame(Engine& engine, const std::string& folder, const std::string& name) {
  auto* rs = engine.system<RenderSystem>();
  if (!rs || !rs->gfx()) return {};
  const std::filesystem::path dir = std::filesystem::path(WOMPEL_BINARY_DIR) / folder;
  std::filesystem::create_directories(dir);
  const std::string path = (dir / (name + ".png")).string();
  // Drawing comes first so that the saved picture shows the engine's present state. A failed save
  // also returns an empty path, and its error text goes no further.
  rs->drawFrame(engine);
  std::string error;
  return rs->savePng(path, error) ? path : std::string();
}

int trackedCount(const std::vector<std::string>& trackedEvents, const std::string& name) {
  return static_cast<int>(std::count(trackedEvents.begin(), trackedEvents.end(), name));
}

std::vector<std::string> Trace::with(const std::string& prefix) const {
  std::vector<std::string> out;
  for (auto& e : events) {
    // Starting at position 0, rfind can match only at the very beginning. An empty prefix
    // therefore selects every event.
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  }
  return out;
}

int Trace::count(const std::string& event) const {
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

}  // namespace wompel::test
