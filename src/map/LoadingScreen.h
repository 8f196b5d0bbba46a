#pragma once
// The shared loading overlay: one live instance for the whole run, surviving
// scene changes, covering every scene change started through it.
//
// Callers that change scenes through the overlay use loadThroughOverlay(); it
// starts the engine's asynchronous load and hands it to the shared instance.
// With no shared instance the load goes on without an overlay.
#include <memory>
#include <string_view>

#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class AsyncOperation;
class Engine;

class LoadingScreen : public Behaviour {
public:
  float MIN_TIME_TO_SHOW = 1;

  WOMPEL_COMPONENT(LoadingScreen)
  static void fields(FieldList<LoadingScreen>& f) { f.add("MIN_TIME_TO_SHOW", &LoadingScreen::MIN_TIME_TO_SHOW); }

  // The shared instance of this engine's run, nullptr until the first overlay exists.
  static LoadingScreen* instance(Engine& engine);

  // Takes over a load the caller has just started.
  void Show(std::shared_ptr<AsyncOperation> loadingOperation);
  void Hide();
  void SetProgress(float progress);
};

// Starts the asynchronous load of `sceneName` (or of a build index) behind the
// shared overlay. False when no overlay exists (the load still goes on) or the
// scene is unknown (nothing is loaded; the engine logs why).
bool loadThroughOverlay(Engine& engine, std::string_view sceneName);
bool loadThroughOverlay(Engine& engine, int buildIndex);

}  // namespace wompel
