#include "map/LoadingScreen.h"

#include "platform/Engine.h"
#include "platform/SceneManager.h"

namespace wompel {

// Interface only so far: the overlay itself is still to be built.
LoadingScreen* LoadingScreen::instance(Engine& /*engine*/) { return nullptr; }

void LoadingScreen::Show(std::shared_ptr<AsyncOperation> /*loadingOperation*/) {}
void LoadingScreen::Hide() {}
void LoadingScreen::SetProgress(float /*progress*/) {}

namespace {
bool handToOverlay(Engine& engine, std::shared_ptr<AsyncOperation> op) {
  if (!op || op->failed()) return false;
  LoadingScreen* overlay = LoadingScreen::instance(engine);
  if (!overlay) return false;
  overlay->Show(std::move(op));
  return true;
}
}  // namespace

bool loadThroughOverlay(Engine& engine, std::string_view sceneName) {
  return handToOverlay(engine, engine.scenes().loadSceneAsync(sceneName));
}

bool loadThroughOverlay(Engine& engine, int buildIndex) {
  return handToOverlay(engine, engine.scenes().loadSceneAsync(buildIndex));
}

}  // namespace wompel
