/*
 * Runs the level map: a pressed marker is remembered as the chosen level, its scene is checked
 * for, and a start button then loads that scene through the loading overlay. prepare() has to come
 * before any zooming, since it reads the map's resting scale and derives the largest one from it.
 * zoom() and setFocusPosition() set flags and a target, and update() carries the movement out
 * frame by frame in stepZoom(). The wheel and Enter feed the same paths as the on-screen buttons.
 */
#include "map/LevelLoader.h"

#include <algorithm>
#include <cmath>

#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "loading/LoadingScreen.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/SceneManager.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"
#include "platform/present/device/Device.h"

namespace wompel {

namespace {
constexpr const char* kSinglePlayerCaption = "Einzelspieler";
constexpr const char* kMultiPlayerCaption = "Herausforderung";
// C3 BC is the UTF-8 form of u umlaut, so the text does not depend on the encoding of the source
// file.
constexpr const char* kComingSoon = "Bald verf\xC3\xBC" "gbar";

void setShown(GameObject* o, bool shown) {
  // Null is skipped, so callers can pass unset references straight from get().
  if (o) o->setActive(shown);
}

// Moves `from` straight towards `to` by at most `step` (x and y; z kept).
Vec2 moveTowards(Vec2 from, Vec2 to, float step) {
  Vec2 d = to - from;
  float len = d.length();
  // Within one step the target itself is returned, so the move cannot overshoot; the tiny limit
  // also keeps a zero length out of the division. From (0, 0) to (300, 400) with step 100 the
  // length is 500 and the result (60, 80).
  if (len <= step || len <= 1e-6f) return to;
  return from + d * (step / len);
}

// Keeps a zooming map over the whole of its parent: while the scale still
// changes the anchored position is held where no edge of the map shows (as far
// as the map is large enough); at its last scale the move may go on to a
// destination beyond, so it always arrives.
Vec2 coveringPosition(const RectTransform& m, Vec2 pos, Vec2 destination, bool lastScale) {
  const GameObject* parent = m.gameObject().parent();
  // The limits below are measured from a single anchor point, so a stretched map, or one without a
  // parent, keeps its position.
  if (!parent || !(m.anchorMin == m.anchorMax)) return pos;
  const Rect area = uiLocalRect(*parent);
  const Vec3 scale = m.transform().localScale();
  const float size[2] = {m.sizeDelta.x * scale.x, m.sizeDelta.y * scale.y};
  const float extent[2] = {area.width, area.height};
  const float anchor[2] = {m.anchorMin.x, m.anchorMin.y};
  const float pivot[2] = {m.pivot.x, m.pivot.y};
  float out[2] = {pos.x, pos.y};
  const float dest[2] = {destination.x, destination.y};
  for (int i = 0; i < 2; ++i) {
    // A map smaller than its parent on this axis cannot cover it at any position, so the axis
    // stays unclamped.
    if (size[i] < extent[i]) continue;
    // Low edge at or below the parent's, high edge at or above it.
    const float most = pivot[i] * size[i] - anchor[i] * extent[i];
    // A map 2000 wide in a parent 1000 wide, anchor and pivot 0.5, gives most = 1000 - 500 = 500
    // and least = 500 - 1000 = -500.
    const float least = extent[i] * (1 - anchor[i]) - (1 - pivot[i]) * size[i];
    const float lo = lastScale ? std::min(least, dest[i]) : least, hi = lastScale ? std::max(most, dest[i]) : most;
    // std::clamp needs lo <= hi, which rounding could break when map and parent are the same size.
    out[i] = std::clamp(out[i], lo, std::max(lo, hi));
  }
  return {out[0], out[1]};
}

void track(Engine& engine, const char* event) {
  if (Device* d = engine.system<Device>()) d->trackEvent(event);
}
}  // namespace

const std::vector<Vec3>& LevelLoader::focusPositions() {
  // Built on the first call and shared afterwards; the nine entries are indexes 0 to 8.
  static const std::vector<Vec3> positions = {{928, -59, 0},  {679, -67, 0},  {422, 198, 0},
                                              {417, 712, 0},  {-578, 997, 0}, {-991, 863, 0},
                                              {-636, 770, 0}, {-323, 44, 0},  {-699, -82, 0}};
  return positions;
}

void LevelLoader::registerMethods(UiMethods& m) {
  m.add("showSingleplayerMultiplayerScreen", &LevelLoader::showSingleplayerMultiplayerScreen)
      .add("loadSinglePlayerLevel", &LevelLoader::loadSinglePlayerLevel)
      .add("loadMultiPlayerLevel", &LevelLoader::loadMultiPlayerLevel)
      .add("closeModusScreen", &LevelLoader::closeModusScreen)
      .add("loadMainMenu", &LevelLoader::loadMainMenu)
      .add("loadWorkshop", &LevelLoader::loadWorkshop)
      .add("zoom", &LevelLoader::zoom)
      .add("debugMe", &LevelLoader::debugMe);
}

void LevelLoader::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
  showZoomButtons(isZoomedIn);
}

void LevelLoader::start() { prepare(); }

void LevelLoader::prepare() {
  // Both start() and setFocusPosition() come here; a second run could take a half-zoomed map for
  // one at its resting scale.
  if (prepared_) return;
  prepared_ = true;
  // loadMultiPlayerLevel() raises this to 1; loadSinglePlayerLevel() leaves it as it is.
  engine().settings().setInt(keys::IsMultiplayerActive, 0);
  setShown(modusParet.get(), false);
  setShown(mapParent.get(), true);
  // Replaces whatever a scene file put into mapPositions; maxScale is overwritten below in the
  // same way.
  mapPositions = focusPositions();
  if (RectTransform* m = map.get()) {
    Vec3 s = m->transform().localScale();
    normalScale = {s.x, s.y, 1};
    mapScale = s;
  } else {
    engine().log().warn("LevelLoader: no map to zoom");
  }
  maxScale = normalScale * mapScaler;
}

void LevelLoader::showZoomButtons(bool zoomedIn) {
  if (Button* b = plusButton.get()) b->gameObject().setActive(!zoomedIn);
  if (Button* b = minusButton.get()) b->gameObject().setActive(zoomedIn);
}

void LevelLoader::update() {
  // Zoom first, then input: a wheel turn read in this frame moves the map from the next one on.
  stepZoom(engine().time().deltaTime());
  desktopControls();
}

// Scale and position advance separately, and a zoom ends only in a frame where neither still had
// to move. The new scale is set before coveringPosition() is called, because that reads it back
// from the transform.
void LevelLoader::stepZoom(float dt) {
  RectTransform* m = map.get();
  if (!m) return;
  Transform& t = m->transform();
  if (zoomIn) {
    bool scaled = true, placed = true;
    if (t.localScale().x <= maxScale.x) {
      // Grows by a share of the current scale, so it compounds: at zoomingFactor 1, doubling takes
      // about 0.7 seconds. The last step may end slightly above maxScale.
      mapScale = mapScale + mapScale * (dt * zoomingFactor);
      mapScale.z = 1;
      t.setLocalScale(mapScale);
      scaled = false;
    }
    Vec2 pos = m->anchoredPosition();
    Vec2 target = focusPosition.xy();
    // Anything within 10 units counts as arrived, so the map may rest a little off the focus
    // point.
    if ((pos - target).length() > 10) {
      m->setAnchoredPosition(coveringPosition(*m, moveTowards(pos, target, dt * float(positioningFactor)), target, scaled));
      placed = false;
    }
    if (scaled && placed) {
      zoomIn = false;
      // setFocusPosition() starts a zoom without touching the buttons, so they are switched here
      // at the latest.
      showZoomButtons(true);
      return;
    }
  }
  if (zoomOut) {
    bool scaled = true, placed = true;
    // Shrinks by a fixed amount per second, unlike the zoom in, and stops once below 1.1 times the
    // resting scale: from 2.0 down to 1.1 at resting scale 1 and zoomingFactor 1 takes about 0.9
    // seconds.
    if (t.localScale().x >= 1.1f * normalScale.x) {
      Vec3 s = t.localScale() - normalScale * (dt * zoomingFactor);
      s.z = 1;
      t.setLocalScale(s);
      scaled = false;
    }
    Vec2 pos = m->anchoredPosition();
    if ((pos - kZoomOutPosition).length() > 1) {
      m->setAnchoredPosition(
          coveringPosition(*m, moveTowards(pos, kZoomOutPosition, dt * float(positioningFactor) * 0.8f), kZoomOutPosition, scaled));
      placed = false;
    }
    if (scaled && placed) {
      zoomOut = false;
      showZoomButtons(false);
      // Zooming in grows mapScale rather than the transform's own scale, so it must start again
      // from the resting value.
      mapScale = normalScale;
    }
  }
}

// Desktop: the wheel zooms, Enter opens the mode screen of the focused level.
void LevelLoader::desktopControls() {
  Input& in = engine().input();
  const bool modeScreenOpen = modusParet && modusParet->activeInHierarchy();
  if (float wheel = in.scrollDelta(); wheel != 0 && !modeScreenOpen) {
    if (wheel > 0 && !zoomIn) zoom(true);
    else if (wheel < 0 && !zoomOut) zoom(false);
  }
  if (in.getKeyDown(Key::Return) && !modeScreenOpen) {
    const std::string name = levelName(focusLevel_);
    GameObject* marker = name.empty() ? nullptr : engine().find(name);
    Button* open = nullptr;
    // Only interactable buttons directly below the marker count; if there are several, the last
    // one found is used.
    if (marker)
      for (Button* b : marker->getComponentsInChildren<Button>())
        if (b->isInteractable() && b->gameObject().parent() == marker) open = b;
    if (!open) {
      engine().log().info("LevelLoader: the focused level " + std::to_string(focusLevel_) + " cannot be chosen yet");
      return;
    }
    // The click handler finds its level through the UI's selected object, so the button must be
    // selected before it is clicked.
    if (auto* ui = engine().system<UiSystem>()) ui->setSelected(&open->gameObject());
    open->click();
  }
}

void LevelLoader::zoom(bool inOrOut) {
  zoomIn = inOrOut;
  zoomOut = !inOrOut;
  showZoomButtons(zoomIn);
}

void LevelLoader::setFocusPosition(int levelIndex) {
  // This can run before start(), and the resting scale must be read while the map is still
  // unzoomed.
  prepare();
  zoomIn = true;
  if (mapPositions.empty()) mapPositions = focusPositions();
  const int last = static_cast<int>(mapPositions.size()) - 1;
  // Out-of-range levels go to the nearest entry: with nine positions, 12 becomes 8 and -1 becomes
  // 0.
  const int index = std::clamp(levelIndex, 0, last);
  engine().log().info("levelIndex: " + std::to_string(index));
  focusPosition = mapPositions[static_cast<std::size_t>(index)];
  focusLevel_ = index;
}

int LevelLoader::getLevelIndex(const std::string& name) const { return levelIndex(name); }

void LevelLoader::debugMe() { engine().log().info("pointer!!!!"); }

void LevelLoader::showSingleplayerMultiplayerScreen() {
  auto* ui = engine().system<UiSystem>();
  GameObject* pressed = ui ? ui->selected() : nullptr;
  // The button's parent is the marker, whose name serves as title, high score key and scene
  // lookup.
  GameObject* level = pressed ? pressed->parent() : nullptr;
  if (!level) {
    engine().log().warn("LevelLoader: the mode screen opens only from a level marker's button");
    return;
  }
  // Stored before chosenLevelAvailable() reads it below, and kept for loadLevel() once a start
  // button is pressed.
  currentClickedGo = level;
  const std::string& name = level->name();
  if (Text* t = levelnameText.get()) t->text = name;
  SettingsStore& store = engine().settings();
  store.setInt(keys::HighestLevelCompletedAnimation, -1);
  if (Text* t = recordText.get()) t->text = std::to_string(store.getInt(highscoreKey(name)));
  offerStart(chosenLevelAvailable());
  setShown(modusParet.get(), true);
}

bool LevelLoader::chosenLevelAvailable() const {
  GameObject* level = currentClickedGo.get();
  return level && engine().scenes().sceneExists(levelSceneName(level->name()));
}

void LevelLoader::offerStart(bool available) {
  if (Button* b = singlePlayerButton.get()) b->interactable = available;
  if (Button* b = multiPlayerButton.get()) b->interactable = available;
  if (Text* t = singlePlayerCaption.get()) t->text = available ? kSinglePlayerCaption : kComingSoon;
  if (Text* t = multiPlayerCaption.get()) t->text = available ? kMultiPlayerCaption : kComingSoon;
}

void LevelLoader::closeModusScreen() {
  setShown(mapParent.get(), true);
  setShown(modusParet.get(), false);
}

void LevelLoader::loadSinglePlayerLevel() {
  loadLevel();
  track(engine(), "loaded singleplayer level");
}

void LevelLoader::loadMultiPlayerLevel() {
  engine().settings().setInt(keys::IsMultiplayerActive, 1);
  loadLevel();
  track(engine(), "loaded challenge level");
}

void LevelLoader::loadLevel() {
  // If the marker remembered by the mode screen is gone by now, no index is stored and no load
  // starts.
  GameObject* level = currentClickedGo.get();
  if (!level) {
    engine().log().warn("LevelLoader: no level chosen");
    return;
  }
  const std::string& name = level->name();
  engine().settings().setInt(keys::LastLevelSelected, getLevelIndex(name));
  // Uses the same levelSceneName() mapping as chosenLevelAvailable(), so the check and the load
  // mean the same scene.
  loadThroughOverlay(engine(), levelSceneName(name));
}

void LevelLoader::loadMainMenu() { loadThroughOverlay(engine(), "MenuScene"); }

void LevelLoader::loadWorkshop() {
  loadThroughOverlay(engine(), "Workshop");
  track(engine(), "loaded workshop");
}

}  // namespace wompel
