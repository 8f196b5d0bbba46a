#pragma once
// The shared loading overlay: one live instance for the whole run, surviving
// scene changes, covering every scene change started through it. It holds the
// new scene back until it has been up for MIN_TIME_TO_SHOW seconds.
//
// Callers that change scenes through the overlay use loadThroughOverlay(); it
// starts the engine's asynchronous load and hands it to the shared instance.
// With no shared instance the load goes on without an overlay.
//
// Each scene may carry an overlay object (assets/prefabs/loading_overlay.json);
// only the first one ever created in a run stays, later ones remove themselves.
#include <memory>
#include <string>
#include <string_view>

#include "core/Math.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/present/Ui.h"

namespace wompel {

class AsyncOperation;
class Engine;

class LoadingScreen : public Behaviour {
public:
  // Seconds the overlay stays up before the new scene may take over.
  float MIN_TIME_TO_SHOW = 1;
  // The load being shown; empty while idle.
  std::shared_ptr<AsyncOperation> currentLoadingOperation;
  bool isLoading = false;
  // The fill of the progress bar: its x scale is the progress. Its parent is the bar.
  Ref<RectTransform> barFillRect;
  // The fill's scale as the scene set it; x is overwritten by the progress.
  Vec3 barFillLocalScale{1, 1, 1};
  Ref<Text> percentLoadedText;
  // "Loading." to "Loading...", one more dot each second.
  Ref<Text> loadingText;
  // Seconds since the current load was shown.
  float timeElapsed = 0;
  bool hideProgressBar = false;
  bool hidePercentageText = false;

  WOMPEL_COMPONENT(LoadingScreen)
  static void fields(FieldList<LoadingScreen>& f) {
    f.add("MIN_TIME_TO_SHOW", &LoadingScreen::MIN_TIME_TO_SHOW)
        .add("barFillRect", &LoadingScreen::barFillRect)
        .add("percentLoadedText", &LoadingScreen::percentLoadedText)
        .add("loadingText", &LoadingScreen::loadingText)
        .add("hideProgressBar", &LoadingScreen::hideProgressBar)
        .add("hidePercentageText", &LoadingScreen::hidePercentageText);
  }

  // The shared instance of this engine's run, nullptr until the first overlay exists.
  static LoadingScreen* instance(Engine& engine);

  // Takes over a load the caller has just started: shows the overlay and holds
  // the new scene back. A newer load replaces the one shown and restarts the timer.
  void Show(std::shared_ptr<AsyncOperation> loadingOperation);
  // Hides the overlay and forgets the load.
  void Hide();
  // Bar and percentage for a progress of 0..1.
  void SetProgress(float progress);

  // The texts the overlay shows, for a progress and for the seconds shown.
  static std::string percentText(float progress);
  static std::string loadingTextAt(float secondsShown);

protected:
  void awake() override;
  void update() override;
  void onDestroy() override;

private:
  // Longest the overlay stays over a new scene's pictures still being made.
  static constexpr float kMaxPictureWait = 1.0f;
  bool picturesPending();
  // The overlay's own picture hides the whole screen (see UiSystem::screenCover).
  bool coversScreen();
  void keepPictures(GameObject& object);
  bool removing_ = false;  // a later copy, removing itself
  float waitedForPictures_ = 0;
  float waitedForCover_ = 0;
};

// Starts the asynchronous load of `sceneName` (or of a build index) behind the
// shared overlay. False when no overlay exists (the load still goes on) or the
// scene is unknown (nothing is loaded; the engine logs why).
bool loadThroughOverlay(Engine& engine, std::string_view sceneName);
bool loadThroughOverlay(Engine& engine, int buildIndex);

}  // namespace wompel
