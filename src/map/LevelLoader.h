#pragma once
// The level map's selection and zoom: opens the mode screen for the pressed
// level marker, starts the chosen level (single-player or challenge), leaves
// for the main menu or the workshop, and animates the map's zoom to the focus
// level and back out. Lives on the object named "LevelLoaderManager".
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/present/Ui.h"

namespace wompel {

class UiMethods;

class LevelLoader : public Behaviour {
public:
  static constexpr const char* kObjectName = "LevelLoaderManager";
  // Anchored position of the map once zoomed out.
  static constexpr Vec2 kZoomOutPosition{-224, 0};

  Ref<GameObject> mapParent;   // the panel that holds the map
  Ref<GameObject> modusParet;  // the mode screen
  Ref<Text> levelnameText;
  Ref<Text> recordText;
  Ref<Button> plusButton, minusButton;
  bool isZoomedIn = false;     // which zoom button shows at first
  Ref<RectTransform> map;
  Ref<GameObject> currentClickedGo;
  Vec3 normalScale{1, 1, 1};
  Vec3 focusPosition;
  bool zoomIn = false, zoomOut = false;
  Vec3 maxScale{1, 1, 1};
  float mapScaler = 2;
  float zoomingFactor = 1;
  int32_t positioningFactor = 1000;
  Vec3 mapScale{1, 1, 1};
  std::vector<Vec3> mapPositions;
  // The mode screen's two start buttons and their captions: a level whose
  // scene is not there yet says so instead of starting.
  Ref<Button> singlePlayerButton, multiPlayerButton;
  Ref<Text> singlePlayerCaption, multiPlayerCaption;

  WOMPEL_COMPONENT(LevelLoader)
  static void fields(FieldList<LevelLoader>& f) {
    f.add("mapParent", &LevelLoader::mapParent)
        .add("modusParet", &LevelLoader::modusParet)
        .add("levelnameText", &LevelLoader::levelnameText)
        .add("recordText", &LevelLoader::recordText)
        .add("plusButton", &LevelLoader::plusButton)
        .add("minusButton", &LevelLoader::minusButton)
        .add("isZoomedIn", &LevelLoader::isZoomedIn)
        .add("map", &LevelLoader::map)
        .add("currentClickedGo", &LevelLoader::currentClickedGo)
        .add("normalScale", &LevelLoader::normalScale)
        .add("focusPosition", &LevelLoader::focusPosition)
        .add("zoomIn", &LevelLoader::zoomIn)
        .add("zoomOut", &LevelLoader::zoomOut)
        .add("maxScale", &LevelLoader::maxScale)
        .add("mapScaler", &LevelLoader::mapScaler)
        .add("zoomingFactor", &LevelLoader::zoomingFactor)
        .add("positioningFactor", &LevelLoader::positioningFactor)
        .add("mapScale", &LevelLoader::mapScale)
        .add("mapPositions", &LevelLoader::mapPositions)
        .add("singlePlayerButton", &LevelLoader::singlePlayerButton)
        .add("multiPlayerButton", &LevelLoader::multiPlayerButton)
        .add("singlePlayerCaption", &LevelLoader::singlePlayerCaption)
        .add("multiPlayerCaption", &LevelLoader::multiPlayerCaption);
  }
  static void registerMethods(UiMethods& methods);

  // The anchored map position that centres each level, by level index.
  static const std::vector<Vec3>& focusPositions();

  void showSingleplayerMultiplayerScreen();
  void loadSinglePlayerLevel();
  void loadMultiPlayerLevel();
  void closeModusScreen();
  void loadMainMenu();
  void loadWorkshop();
  void zoom(bool inOrOut);
  void setFocusPosition(int levelIndex);
  int getLevelIndex(const std::string& levelName) const;
  void debugMe();

  // The start-up of the map (flags, panels, focus positions, scales); runs
  // once, at start or earlier when the unlock sequence needs the positions.
  void prepare();
  // The level the map last zoomed to (for Enter on the keyboard).
  int focusLevel() const { return focusLevel_; }
  // The chosen level's scene exists (false: the start buttons say so).
  bool chosenLevelAvailable() const;

protected:
  void awake() override;
  void start() override;
  void update() override;

private:
  void loadLevel();
  void showZoomButtons(bool zoomedIn);
  void stepZoom(float dt);
  void desktopControls();
  void offerStart(bool available);
  bool prepared_ = false;
  int focusLevel_ = 0;
};

}  // namespace wompel
