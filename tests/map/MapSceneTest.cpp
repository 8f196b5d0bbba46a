// The real "MapScene" headless: entry housekeeping, choosing and starting a
// level, zoom, the overlay car and the brewery card.
#include <cmath>

#include "audio/AudioManager.h"
#include "map/LevelCard.h"
#include "map/MapTestSupport.h"
#include "race/IngameManager.h"
#include "vehicle/WompelCarUpdater.h"

namespace wompel::test {
namespace {

// Steps the map scene frame by frame and checks the loader, the stored settings and the visible
// objects against each other. Settings are seeded before the scene starts, because its first frame
// already reads them, starts the zoom and sets up car and cards. A chosen marker becomes the
// loader's currentClickedGo; starting a race from it stores the level index and the multiplayer
// flag, then asks for the scene. Tests that need a map at rest run frames until zoomIn or zoomOut
// has dropped.
constexpr const char* kModeScreen = "Canvas/ModeScreen";
constexpr const char* kSingle = "Canvas/ModeScreen/Panel/SingleButton";
constexpr const char* kChallenge = "Canvas/ModeScreen/Panel/ChallengeButton";

TEST(MapScene, EntryResetsTheRaceFlagsTimeScaleAndShowsTheMoney) {
  // Both flags are seeded with 1, so reading 0 after the first frame shows that the entry wrote
  // them and did not just find them unset.
  MapWorld w({.settings = [](MemorySettingsStore& s) {
    s.setInt(keys::IsMultiplayerActive, 1);
    s.setInt(keys::IsRevenge, 1);
    s.setInt(keys::Money, 4711);
  }});
  w.engine->time().setTimeScale(0);  // a race paused when it was left
  w.frames(1);
  EXPECT_EQ(w.store.getInt(keys::IsMultiplayerActive), 0);
  EXPECT_EQ(w.store.getInt(keys::IsRevenge), 0);
  EXPECT_EQ(w.engine->time().timeScale(), 1);
  EXPECT_EQ(w.manager().currentMoney, 4711);
  EXPECT_EQ(w.text("Canvas/SidePanel/MoneyBox/Money").text, "4711");
  AudioManager* audio = AudioManager::find(*w.engine);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->currentMusic, "LoopLandkarte");
  EXPECT_FALSE(w.find(kModeScreen)->activeInHierarchy());
  EXPECT_TRUE(w.find("Canvas/MapParent")->activeInHierarchy());
  EXPECT_EQ(w.loader().mapPositions.size(), 9u);
  EXPECT_EQ(w.loader().maxScale.x, w.loader().normalScale.x * w.loader().mapScaler);
}

TEST(MapScene, SinglePlayerStoresTheLevelAndStartsItsRace) {
  // The stored selection starts at 5, so the 0 read after the click can only come from starting
  // level 0.
  MapWorld w({.settings = [](MemorySettingsStore& s) {
    s.setInt(keys::LastLevelSelected, 5);
    s.setInt(highscoreKey("Brauerei"), 1234);
  }});
  w.frames(2);
  // Written after the entry frames, so the unlock is still pending when the level is picked and
  // the -1 below comes from the pick.
  w.store.setInt(keys::HighestLevelCompletedAnimation, 0);
  w.chooseLevel(0);
  EXPECT_TRUE(w.find(kModeScreen)->activeInHierarchy());
  EXPECT_TRUE(w.find("Canvas/MapParent")->activeInHierarchy()) << "the map stays behind the mode screen";
  EXPECT_EQ(w.text("Canvas/ModeScreen/Panel/LevelName").text, "Brauerei");
  EXPECT_EQ(w.text("Canvas/ModeScreen/Panel/Record").text, "1234");
  EXPECT_EQ(w.store.getInt(keys::HighestLevelCompletedAnimation), -1) << "picking a level drops a pending unlock";
  EXPECT_EQ(w.loader().currentClickedGo.get(), w.marker(0));
  EXPECT_EQ(w.text(std::string(kSingle) + "/Caption").text, "Einzelspieler");

  w.click(w.find(kSingle));
  EXPECT_EQ(w.store.getInt(keys::LastLevelSelected), 0);
  EXPECT_EQ(w.store.getInt(keys::IsMultiplayerActive), 0);
  EXPECT_EQ(w.events("loaded singleplayer level"), 1);
  ASSERT_TRUE(w.untilScene("levelBrauerei"));
  // The race scene gets two frames to run its start code before its manager's isMultiplayer is
  // read.
  w.frames(2);
  GameObject* race = w.engine->findWithTag("IngameManager");
  ASSERT_NE(race, nullptr);
  EXPECT_FALSE(race->getComponent<IngameManager>()->isMultiplayer) << "a single-player race";
}

TEST(MapScene, ChallengeStoresItsFlagBeforeTheLoadStarts) {
  MapWorld w;
  w.frames(2);
  w.chooseLevel(0);
  w.click(w.find(kChallenge));
  EXPECT_EQ(w.store.getInt(keys::IsMultiplayerActive), 1);
  EXPECT_EQ(w.store.getInt(keys::LastLevelSelected), 0);
  EXPECT_EQ(w.events("loaded challenge level"), 1);
  // The switch is still pending here, so the flag and level checked above were stored before the
  // race scene was entered. A race scene that reads them at its start depends on this order.
  EXPECT_TRUE(w.engine->scenes().switchPending());
}

TEST(MapScene, ClosingTheModeScreenKeepsTheChosenLevel) {
  MapWorld w;
  w.frames(2);
  w.chooseLevel(0);
  w.click(w.find("Canvas/ModeScreen/Panel/CloseButton"));
  EXPECT_FALSE(w.find(kModeScreen)->activeInHierarchy());
  EXPECT_TRUE(w.find("Canvas/MapParent")->activeInHierarchy());
  // Only the panel closes; currentClickedGo still points to marker 0.
  EXPECT_EQ(w.loader().currentClickedGo.get(), w.marker(0));
}

// tests/data/mapsoon: the real assets with a build list of the map and the brewery only.
TEST(MapScene, ALevelWithoutItsSceneYetSaysSoInsteadOfStarting) {
  // With level 0 completed, level 1 is unlocked. The asserts below confirm that its marker is open
  // and its scene missing, so the caption can only be due to the missing scene and not to a lock.
  MapWorld w({.settings = [](MemorySettingsStore& s) { s.setInt(keys::HighestLevelCompleted, 0); },
              .assetDir = std::string(WOMPEL_TEST_DATA_DIR) + "/mapsoon"});
  w.frames(2);
  ASSERT_FALSE(w.engine->scenes().sceneExists(levelSceneName("Velmarn")));
  ASSERT_TRUE(w.shown(1, MyAnimatorScript::kOpen));
  w.chooseLevel(1);
  EXPECT_EQ(w.text(std::string(kSingle) + "/Caption").text, "Bald verf\xC3\xBC" "gbar");
  EXPECT_EQ(w.text(std::string(kChallenge) + "/Caption").text, "Bald verf\xC3\xBC" "gbar");
  w.click(w.find(kSingle));
  w.click(w.find(kChallenge));
  w.frames(3);
  EXPECT_EQ(w.activeScene(), "MapScene");
  // The challenge button was clicked too, so a 0 here means the refused click did not store its
  // flag either.
  EXPECT_EQ(w.store.getInt(keys::IsMultiplayerActive), 0);
  // Back to a level that exists: the buttons start again.
  w.click(w.find("Canvas/ModeScreen/Panel/CloseButton"));
  w.chooseLevel(0);
  EXPECT_EQ(w.text(std::string(kSingle) + "/Caption").text, "Einzelspieler");
  EXPECT_TRUE(w.find(kSingle)->getComponent<Button>()->interactable);
}

TEST(MapScene, EveryLevelWithASceneInTheBuildListIsStartable) {
  // Completing index 8, the last one, opens all nine levels, so no lock gets in the way of the
  // availability checked here.
  MapWorld w({.settings = [](MemorySettingsStore& s) { s.setInt(keys::HighestLevelCompleted, 8); }});
  w.frames(3);
  int listed = 0;
  for (int i = 0; i < kLevelCount; ++i) {
    const std::string scene = levelSceneName(levelName(i));
    // A level outside the build list is skipped, so the test follows the list as it grows. The
    // count after the loop keeps it from passing with nothing checked.
    if (w.engine->scenes().buildIndexOf(scene) < 0) continue;
    ++listed;
    w.chooseLevel(i);
    EXPECT_TRUE(w.loader().chosenLevelAvailable()) << scene;
    EXPECT_TRUE(w.find(kSingle)->getComponent<Button>()->interactable) << scene;
    EXPECT_TRUE(w.find(kChallenge)->getComponent<Button>()->interactable) << scene;
    w.loader().closeModusScreen();
  }
  EXPECT_GE(listed, 1) << "the brewery is in build.json";
}

TEST(MapScene, MenuAndWorkshopButtonsLeaveThroughTheOverlay) {
  for (const char* scene : {"Workshop", "MenuScene"}) {
    MapWorld w;
    w.frames(2);
    ASSERT_TRUE(w.engine->scenes().sceneExists(scene));
    const bool workshop = std::string(scene) == "Workshop";
    w.click(w.find(workshop ? "Canvas/SidePanel/WorkshopButton" : "Canvas/SidePanel/MenuButton"));
    EXPECT_EQ(w.events("loaded workshop"), workshop ? 1 : 0);
    // Ten frames are about a sixth of a second, well inside the overlay's delay, so the map must
    // still be the active scene.
    w.frames(10);
    EXPECT_EQ(w.activeScene(), "MapScene") << "held back by the overlay for a second";
    EXPECT_TRUE(w.untilScene(scene)) << scene;
  }
}

TEST(MapScene, AMissingTargetSceneIsALogLineAndTheMapStays) {
  MapWorld w;
  w.frames(2);
  // A marker whose name is no level of the catalogue: index -1, and its scene is asked for anyway.
  w.marker(1)->setName("Nirgendwo");
  // The marker is set by hand and the loader called directly, so neither the mode screen nor its
  // buttons take part.
  w.loader().currentClickedGo = w.marker(1);
  w.loader().loadSinglePlayerLevel();
  w.frames(5);
  // The index is stored even though the load then fails, so readers of LastLevelSelected can meet
  // -1.
  EXPECT_EQ(w.store.getInt(keys::LastLevelSelected), -1);
  EXPECT_TRUE(w.logged("Unknown scene \"LevelNirgendwo\""));
  EXPECT_EQ(w.activeScene(), "MapScene");
}

TEST(MapScene, SetFocusPositionClampsTheIndexAndLogsIt) {
  MapWorld w;
  w.frames(1);
  LevelLoader& l = w.loader();
  // Indices outside 0 to 8 go to the nearest end: 9 becomes 8, -100 becomes 0, and 4 stays 4.
  struct Case { int asked, used; } cases[] = {{-1, 0}, {9, 8}, {4, 4}, {-100, 0}};
  for (const Case& c : cases) {
    // Cleared before each call, so the true read afterwards shows that setFocusPosition itself
    // starts the zoom-in.
    l.zoomIn = false;
    l.setFocusPosition(c.asked);
    EXPECT_TRUE(l.zoomIn);
    EXPECT_TRUE(w.logged("levelIndex: " + std::to_string(c.used))) << c.asked;
    EXPECT_EQ(l.focusPosition, LevelLoader::focusPositions()[static_cast<std::size_t>(c.used)]) << c.asked;
  }
  // The literal is split because a hex escape takes in all hex digits that follow, and the c of
  // "cken" is one. The lookup answers -1 for a name it does not find.
  EXPECT_EQ(l.getLevelIndex("Saarbr\xC3\xBC" "cken"), 3);
  EXPECT_EQ(l.getLevelIndex("trier"), -1);
  l.debugMe();
  EXPECT_TRUE(w.logged("pointer!!!!"));
}

TEST(MapScene, ZoomInGrowsFrameByFrameAndSwitchesTheButtonsWhenDone) {
  MapWorld w;
  w.frames(1);  // start: the unlock routine focuses level 0 and starts the zoom-in
  LevelLoader& l = w.loader();
  const Vec3 n = l.normalScale;
  ASSERT_TRUE(l.zoomIn);
  EXPECT_TRUE(w.find("Canvas/ZoomButtons/PlusButton")->activeInHierarchy());
  // Growth compounds: each frame multiplies the current scale by 1 + kFrame * zoomingFactor. The
  // first frame already includes one such step, so the second is measured from the grown value and
  // not from normalScale.
  const float grown = w.mapObject().transform().localScale().x;
  EXPECT_NEAR(grown, n.x * (1 + MapWorld::kFrame * l.zoomingFactor), 1e-5) << "the start frame's own step";
  w.frames(1);
  EXPECT_NEAR(w.mapObject().transform().localScale().x, grown * (1 + MapWorld::kFrame * l.zoomingFactor), 1e-5);
  EXPECT_EQ(w.mapObject().transform().localScale().z, 1);
  ASSERT_TRUE(w.until([&] { return !l.zoomIn; }, 300));
  // The scale ends above maxScale, not on it, because growth stops only after a step has passed
  // the limit. The position likewise only has to come within 10 units of the focus.
  EXPECT_GT(w.mapObject().transform().localScale().x, l.maxScale.x);
  EXPECT_LE((w.mapRect().anchoredPosition() - l.focusPosition.xy()).length(), 10);
  EXPECT_FALSE(w.find("Canvas/ZoomButtons/PlusButton")->activeInHierarchy());
  EXPECT_TRUE(w.find("Canvas/ZoomButtons/MinusButton")->activeInHierarchy());
}

TEST(MapScene, ZoomInAboveMaxScaleOnlyPans) {
  MapWorld w;
  w.frames(1);
  LevelLoader& l = w.loader();
  ASSERT_TRUE(w.until([&] { return !l.zoomIn; }, 300));
  // Twice maxScale leaves nothing to grow, so the zoom-in has to end by position alone and must
  // not pull the scale back down.
  const Vec3 big = l.maxScale * 2;
  w.mapObject().transform().setLocalScale(big);
  l.setFocusPosition(8);
  w.frames(1);
  EXPECT_EQ(w.mapObject().transform().localScale(), big);
  ASSERT_TRUE(w.until([&] { return !l.zoomIn; }, 300));
  EXPECT_EQ(w.mapObject().transform().localScale(), big);
  EXPECT_LE((w.mapRect().anchoredPosition() - l.focusPosition.xy()).length(), 10);
}

TEST(MapScene, AfterAZoomOutTheNextZoomInGrowsFromTheOpeningScale) {
  MapWorld w;
  w.frames(1);
  LevelLoader& l = w.loader();
  ASSERT_TRUE(w.until([&] { return !l.zoomIn; }, 300));
  w.click(w.find("Canvas/ZoomButtons/MinusButton"));
  EXPECT_TRUE(l.zoomOut);
  EXPECT_TRUE(w.find("Canvas/ZoomButtons/PlusButton")->activeInHierarchy()) << "the buttons switch at once";
  EXPECT_FALSE(w.find("Canvas/ZoomButtons/MinusButton")->activeInHierarchy());
  ASSERT_TRUE(w.until([&] { return !l.zoomOut; }, 600));
  const float s = w.mapObject().transform().localScale().x;
  EXPECT_LT(s, 1.1f * l.normalScale.x);
  EXPECT_GT(s, l.normalScale.x) << "stops just below 1.1 x the opening scale, not snapped back";
  EXPECT_LE((w.mapRect().anchoredPosition() - LevelLoader::kZoomOutPosition).length(), 1);
  // mapScale is back at the opening scale while the transform still rests slightly above it. If
  // the zoom-out stopped at 1.08 times normalScale, the next zoom-in's first frame would give 1 +
  // kFrame * zoomingFactor times normalScale, not 1.08 times that.
  EXPECT_EQ(l.mapScale, l.normalScale);
  w.click(w.find("Canvas/ZoomButtons/PlusButton"));
  w.frames(1);
  EXPECT_NEAR(w.mapObject().transform().localScale().x, l.normalScale.x * (1 + MapWorld::kFrame * l.zoomingFactor), 1e-5)
      << "grows from the opening scale, not from where the zoom-out stopped";
}

// The markers sit where the focus positions centre them on the screen.
TEST(MapScene, EachFocusPositionCentresItsTownsMarker) {
  for (int level = 0; level < kLevelCount; ++level) {
    // Each level needs a fresh world, because the focus is taken from LastLevelSelected when the
    // scene starts.
    MapWorld w({.settings = [level](MemorySettingsStore& s) {
      s.setInt(keys::HighestLevelCompleted, 8);
      s.setInt(keys::LastLevelSelected, level);
    }});
    w.frames(1);
    ASSERT_TRUE(w.until([&] { return !w.loader().zoomIn; }, 300)) << level;
    // The zoom stops just past its target scale, so a far town may sit a few
    // percent of the 1024-unit view off the centre.
    EXPECT_LT((w.screenCentreOnMap() - w.markerOnMap(level)).length(), 40) << levelName(level);
  }
}

TEST(MapScene, OverlayCarShowsTheStoredEquipment) {
  // The last column is what must be visible. In these rows the car shifts when a valid spoiler or
  // exhaust is fitted; spoiler 99 falls back to 0 and so causes no shift.
  struct Case {
    int spoiler, exhaust, skin, wheels;
    bool shifted;
    CarEquipment shown;
  } cases[] = {
      {0, 0, 0, 0, false, {0, 0, 0, 0}},
      {2, 0, 1, 2, true, {2, 0, 1, 2}},
      {0, 3, 3, 1, true, {0, 3, 3, 1}},
      {99, 0, 99, 99, false, {0, 0, 0, 0}},  // damaged values show the bare parts
  };
  for (const Case& c : cases) {
    MapWorld w({.settings = [&c](MemorySettingsStore& s) {
      s.setInt(keys::CurrentSpoiler, c.spoiler);
      s.setInt(keys::CurrentExhaust, c.exhaust);
      s.setInt(keys::CurrentSkin, c.skin);
      s.setInt(keys::CurrentWheels, c.wheels);
    }});
    GameObject* car = w.manager().wompelCarInMapOverlay.get();
    ASSERT_NE(car, nullptr);
    // Laid out before the first reading, so that the difference between the two positions is the
    // shift and not the canvas placing the car.
    w.engine->system<UiSystem>()->layoutAll();
    const Vec3 before = car->transform().position();
    w.frames(1);
    const Vec3 after = car->transform().position();
    EXPECT_NEAR(after.x - before.x, c.shifted ? mapManager::kFittedPartsShift : 0, 1e-3);
    EXPECT_EQ(after.y, before.y);
    // Checks that exactly the child at the given index is active and its siblings are not. Holders
    // 4 and 5 both take the wheels value, so the two must agree.
    auto onlyShown = [&](int holder, int index) {
      GameObject* h = car->child(holder);
      for (int i = 0; i < h->childCount(); ++i)
        EXPECT_EQ(h->child(i)->activeSelf(), i == index) << h->name() << " child " << i;
    };
    onlyShown(1, c.shown.spoiler);
    onlyShown(2, c.shown.exhaust);
    onlyShown(3, c.shown.skin);
    onlyShown(4, c.shown.wheels);
    onlyShown(5, c.shown.wheels);
    if (c.spoiler == 99) {
      EXPECT_TRUE(w.logged("no variant for spoiler 99"));
    }
  }
}

TEST(MapScene, TheBreweryCardFadesInAndOtherCardsStayLocked) {
  MapWorld w;
  GameObject* card = w.find("Canvas/MapParent/Map/Levels/Brauerei/Brauerei");
  ASSERT_NE(card, nullptr);
  // A copy of the card for another level, made before the scene starts.
  GameObject* other = w.engine->instantiate(*card, card->transform().position(), {}, card->parent());
  // The new name is the only change to the copy, and it has to be set before the first frame, when
  // the cards settle their lock state.
  other->setName("Trier");
  w.frames(1);
  auto* lc = card->getComponent<LevelCard>();
  auto* oc = other->getComponent<LevelCard>();
  EXPECT_FALSE(lc->isLocked);
  EXPECT_TRUE(lc->isCompleted);
  EXPECT_TRUE(card->child(1)->activeSelf());
  EXPECT_TRUE(oc->isLocked);
  EXPECT_FALSE(oc->isCompleted);
  // Alpha rises by 0.4 per second, so 59 frames give 0.4 * 59 / 60, about 0.393. The tolerance of
  // 0.02 equals three frames of fading.
  w.frames(59);  // one second of fading after the start frame
  for (Image* i : {lc->activeImage.get(), lc->completedImage.get(), lc->streetCompletedImage.get()})
    EXPECT_NEAR(i->color.a, 0.4f * 59 / 60, 0.02f);
  for (Image* i : {oc->activeImage.get(), oc->completedImage.get(), oc->streetCompletedImage.get()}) EXPECT_EQ(i->color.a, 0);
  EXPECT_EQ(lc->activeImage->color.r, 1) << "the colour is kept";
  ASSERT_TRUE(w.until([&] { return lc->completedImage->color.a >= 1; }, 400));
  // The last step may carry alpha past 1, so the later check compares with the value reached and
  // not with 1. From 0 to 1 takes about 2.5 seconds, or 150 frames, well under the limit of 400.
  const float done = lc->completedImage->color.a;
  w.frames(5);
  EXPECT_EQ(lc->completedImage->color.a, done) << "stops once past 1";
  // Unlocking fades in only the active image; the completed image stays at 0 because the level has
  // not been completed.
  oc->unlockLevel();
  w.frames(30);
  EXPECT_GT(oc->activeImage->color.a, 0);
  EXPECT_EQ(oc->completedImage->color.a, 0);
  oc->loadActualLevel();
  EXPECT_TRUE(w.logged("Trier loaded"));
}

TEST(MapScene, DesktopWheelEnterAndArrows) {
  MapWorld w;
  w.frames(1);
  LevelLoader& l = w.loader();
  ASSERT_TRUE(w.until([&] { return !l.zoomIn; }, 300));
  // Arrow keys look around while zoomed in.
  const Vec2 before = w.movement().mapPosition();
  // The key is held for ten frames and twelve are run, so the hold is over before the position is
  // read. Down raises the map's y: the map slides up and the view moves down.
  w.input->hold(w.nextFrame(), Key::Down, 10);
  w.frames(12);
  EXPECT_GT(w.movement().mapPosition().y, before.y);
  EXPECT_EQ(w.movement().mapPosition().x, before.x);
  // Enter opens the focused level's mode screen.
  w.input->press(w.nextFrame(), Key::Return);
  w.frames(2);
  EXPECT_TRUE(w.find(kModeScreen)->activeInHierarchy());
  EXPECT_EQ(w.text("Canvas/ModeScreen/Panel/LevelName").text, "Brauerei");
  l.closeModusScreen();
  // The wheel zooms out and in.
  w.input->scroll(w.nextFrame(), -1);
  w.frames(1);
  EXPECT_TRUE(l.zoomOut);
  // The wheel turns back while the zoom-out is still running. One frame later zoomIn must have
  // replaced zoomOut, since both set at once would pull the scale in opposite directions.
  w.input->scroll(w.nextFrame(), 1);
  w.frames(1);
  EXPECT_TRUE(l.zoomIn);
  EXPECT_FALSE(l.zoomOut);
}

TEST(MapScene, ModeScreenWithoutAPressedMarkerLogsAndStaysClosed) {
  MapWorld w;
  w.frames(1);
  // Without a UI selection there is no pressed marker to take the level from. Both loader calls
  // must then log and return, leaving the panel closed and the scene unchanged.
  w.engine->system<UiSystem>()->setSelected(nullptr);
  w.loader().showSingleplayerMultiplayerScreen();
  w.loader().loadSinglePlayerLevel();
  w.frames(2);
  EXPECT_FALSE(w.find(kModeScreen)->activeInHierarchy());
  EXPECT_EQ(w.activeScene(), "MapScene");
  EXPECT_TRUE(w.logged("no level chosen"));
}

}  // namespace
}  // namespace wompel::test
