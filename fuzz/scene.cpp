// Scene and prefab files: the loader must answer anything with a SceneLoadError
// (never another exception, a crash or a leak). The engine knows every game
// behaviour and places prefabs from the real assets, so placed prefabs,
// overrides, field values and references all get exercised.
#include <memory>

#include "GameEngine.h"
#include "platform/GameObject.h"
#include "platform/SceneLoader.h"

using namespace wompel;

namespace {

Engine& engine() {
  static Engine* e = fuzz::makeGameEngine({}).release();  // lives for the whole run
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto text = fuzz::asText(data, size);
  SceneLoader loader(engine());
  try {
    LoadedScene scene = loader.loadSceneText(text, "fuzz.json");
  } catch (const SceneLoadError&) {
  }
  try {
    std::unique_ptr<GameObject> prefab = loader.loadPrefabText(text, "fuzz.json");
  } catch (const SceneLoadError&) {
  }
  return 0;
}
