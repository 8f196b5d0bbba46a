#include "loading/LoadingScreen.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/SceneManager.h"
#include "platform/Transform.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"

namespace wompel {

namespace {
// The run's shared overlay; a weak handle, so a removed overlay reads as none.
struct SharedOverlay {
  Ref<LoadingScreen> instance;
};
}  // namespace

LoadingScreen* LoadingScreen::instance(Engine& engine) { return engine.runState<SharedOverlay>().instance.get(); }

void LoadingScreen::awake() {
  SharedOverlay& shared = engine().runState<SharedOverlay>();
  if (shared.instance && shared.instance.get() != this) {
    // A later scene's copy: the first overlay of the run stays the only one.
    removing_ = true;
    gameObject().setActive(false);
    engine().destroy(&gameObject());
    return;
  }
  shared.instance = this;
  engine().dontDestroyOnLoad(&gameObject());
  keepPictures(gameObject());
  if (RectTransform* fill = barFillRect.get()) {
    barFillLocalScale = fill->transform().localScale();
    if (GameObject* bar = fill->gameObject().parent()) bar->setActive(!hideProgressBar);
  }
  if (Text* percent = percentLoadedText.get()) percent->gameObject().setActive(!hidePercentageText);
  Hide();
}

void LoadingScreen::onDestroy() {
  SharedOverlay& shared = engine().runState<SharedOverlay>();
  if (shared.instance.get() == this) shared.instance.reset();
}

void LoadingScreen::Show(std::shared_ptr<AsyncOperation> loadingOperation) {
  if (removing_) return;
  if (!loadingOperation) {
    engine().log().warn("LoadingScreen: Show without a scene load");
    return;
  }
  gameObject().setActive(true);
  currentLoadingOperation = std::move(loadingOperation);
  currentLoadingOperation->allowSceneActivation = false;
  SetProgress(0);
  timeElapsed = 0;
  waitedForPictures_ = 0;
  waitedForCover_ = 0;
  isLoading = true;
  if (Text* t = loadingText.get()) t->text = loadingTextAt(0);
}

void LoadingScreen::Hide() {
  gameObject().setActive(false);
  currentLoadingOperation.reset();
  isLoading = false;
}

std::string LoadingScreen::percentText(float progress) {
  float p = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
  // The smallest whole percent not below the progress; the small allowance keeps
  // float noise (0.3f * 100 = 30.0000019) from reading as one percent more.
  int percent = static_cast<int>(std::ceil(p * 100.0f - 1e-3f));
  return std::to_string(std::max(percent, 0)) + "%";
}

std::string LoadingScreen::loadingTextAt(float secondsShown) {
  float t = std::fmod(std::max(secondsShown, 0.0f), 3.0f);
  if (t < 1) return "Loading.";
  if (t < 2) return "Loading..";
  return "Loading...";
}

void LoadingScreen::SetProgress(float progress) {
  float p = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
  if (RectTransform* fill = barFillRect.get()) {
    fill->transform().setLocalScale({p, barFillLocalScale.y, barFillLocalScale.z});
    barFillLocalScale.x = p;
  }
  if (Text* percent = percentLoadedText.get()) percent->text = percentText(p);
}

void LoadingScreen::update() {
  if (removing_) return;
  if (isLoading) {
    AsyncOperation* op = currentLoadingOperation.get();
    if (!op) {
      Hide();
      return;
    }
    SetProgress(op->progress());
    const float dt = std::min(engine().time().unscaledDeltaTime(), engine().time().maximumDeltaTime());
    if (op->isDone()) {
      // The new scene has taken over (or the load failed and the old one stays).
      // In a window its first pictures may still be in the making for a few
      // frames: the overlay stays over them rather than letting them pop in.
      if (!op->failed() && picturesPending() && waitedForPictures_ < kMaxPictureWait) {
        waitedForPictures_ += dt;
        return;
      }
      Hide();
      return;
    }
    // Real time, so a load started while the game is paused is not held forever.
    timeElapsed += dt;
    // The new scene's first frame is drawn under the overlay only once the
    // overlay hides the screen (its picture may still be in the making).
    if (timeElapsed >= MIN_TIME_TO_SHOW) {
      if (coversScreen() || waitedForCover_ >= kMaxPictureWait) op->allowSceneActivation = true;
      else waitedForCover_ += dt;
    }
  }
  if (Text* t = loadingText.get()) t->text = loadingTextAt(timeElapsed);
}

void LoadingScreen::keepPictures(GameObject& object) {
  auto* rs = engine().system<RenderSystem>();
  if (!rs) return;
  for (Image* image : object.getComponents<Image>())
    if (!image->sprite.empty()) rs->sprites().keep(image->sprite);
  for (int i = 0; i < object.childCount(); ++i) keepPictures(*object.child(i));
}

bool LoadingScreen::coversScreen() {
  auto* rs = engine().system<RenderSystem>();
  // Without a picture there is nothing to hide; drawn at once, the overlay covers from its first frame.
  if (!rs || !rs->gfx() || !rs->sprites().backgroundRasterising()) return true;
  auto* ui = engine().system<UiSystem>();
  Graphic* cover = ui ? ui->screenCover() : nullptr;
  return cover && (&cover->gameObject() == &gameObject() || cover->gameObject().isChildOf(gameObject()));
}

bool LoadingScreen::picturesPending() {
  auto* rs = engine().system<RenderSystem>();
  return rs && rs->sprites().pendingCount() > 0;
}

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
