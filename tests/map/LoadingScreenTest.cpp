// The first scene and the shared loading overlay, headless: the start-up
// writes, the overlay's minimum time, its texts, its single instance across
// scenes, and a big scene read in the background while the frames go on.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>

#include "app/GameAssembly.h"
#include "data/ScratchFolder.h"
#include "data/SettingsKeys.h"
#include "loading/LoadingScreen.h"
#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"
#include "platform/SceneLoader.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"
#include "support/EngineTestSupport.h"

namespace wompel {
namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 60.0f;

// tests/data/loading: the real first scene and overlay prefab, and a small
// "MenuScene" that carries an overlay object of its own.
struct LoadingWorld {
  MemorySettingsStore settings;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LogCapture> log;

  explicit LoadingWorld(EngineOptions eo = test::optionsWithAssets("loading"), PresentationOptions po = {}) {
    eo.settings = &settings;
    engine = std::make_unique<Engine>(eo);
    log = std::make_unique<LogCapture>(engine->log());
    installGame(*engine, {}, po);
  }
  void open(const std::string& scene) {
    ASSERT_TRUE(engine->scenes().loadScene(scene));
    engine->runFrame(0);  // the scene comes in at the end of this frame
  }
  void frames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) engine->runFrame(dt);
  }
  LoadingScreen* overlay() { return LoadingScreen::instance(*engine); }
  bool overlayShown() { return overlay() && overlay()->gameObject().activeInHierarchy(); }
  std::string sceneName() { return engine->scenes().activeScene().name(); }
  std::string shownText() { return overlay()->loadingText->text; }
  std::string shownPercent() { return overlay()->percentLoadedText->text; }
  int overlayObjects() {
    int n = 0;
    engine->forEachObject([&](GameObject& o) {
      n += o.getComponent<LoadingScreen>() != nullptr;
      return true;
    });
    return n;
  }
};

// A scratch asset folder: the real prefabs and sprites and a few scene files of tests/data/loading.
EngineOptions scratchAssets(const testing::ScratchFolder& folder, std::initializer_list<const char*> scenes) {
  const fs::path fixtures = fs::path(WOMPEL_TEST_DATA_DIR) / "loading";
  fs::create_directories(folder / "scenes");
  for (const char* scene : scenes) fs::copy_file(fixtures / "scenes" / scene, folder / "scenes" / scene);
  fs::create_directory_symlink(fixtures / "prefabs", folder / "prefabs");
  fs::create_directory_symlink(fixtures / "sprites", folder / "sprites");
  EngineOptions eo;
  eo.assetDir = folder.path().string();
  return eo;
}

TEST(FirstScene, StartUpWritesSwitchMusicAndSoundsOnAndSetTheFrameRate) {
  LoadingWorld w;
  // The last run switched both off and had moved past the menu's opening video.
  w.settings.setInt(keys::Music, 0);
  w.settings.setInt(keys::Sounds, 0);
  w.settings.setString(keys::HasRecentlyPlayed, keys::TextTrue);
  w.open("startScene");
  w.frames(1);
  EXPECT_EQ(w.settings.getInt(keys::Music), 1);
  EXPECT_EQ(w.settings.getInt(keys::Sounds), 1);
  EXPECT_EQ(w.settings.getString(keys::HasRecentlyPlayed), "False");
  EXPECT_EQ(w.engine->time().targetFrameRate(), 100);
  const AsyncUploadSettings& upload = w.engine->scenes().asyncUpload();
  EXPECT_EQ(upload.timeSliceMs, 4);
  EXPECT_EQ(upload.bufferSizeMb, 16);
  EXPECT_TRUE(upload.persistentBuffer);
}

TEST(FirstScene, OpensTheMenuBehindTheOverlayAfterItsMinimumTime) {
  LoadingWorld w;
  w.open("startScene");
  ASSERT_NE(w.overlay(), nullptr);
  EXPECT_FALSE(w.overlayShown());  // hidden until a load is shown
  LoadingScreen* first = w.overlay();
  w.frames(1);  // the first scene starts and hands the menu's load to the overlay
  ASSERT_TRUE(w.overlayShown());
  ASSERT_TRUE(w.overlay()->isLoading);
  // The menu is read at once (headless), yet held back for a whole second.
  w.frames(58);
  EXPECT_EQ(w.sceneName(), "startScene");
  EXPECT_EQ(w.shownText(), "Loading.");
  EXPECT_EQ(w.shownPercent(), "90%");
  EXPECT_FLOAT_EQ(w.overlay()->barFillRect->transform().localScale().x, 0.9f);
  w.frames(3);
  EXPECT_EQ(w.sceneName(), "MenuScene");
  EXPECT_NE(w.engine->find("MenuMarker"), nullptr);
  w.frames(1);
  EXPECT_FALSE(w.overlayShown());
  EXPECT_FALSE(w.overlay()->isLoading);
  EXPECT_EQ(w.overlay()->currentLoadingOperation, nullptr);
  // The menu's own overlay object removed itself; the first one lives on.
  EXPECT_EQ(w.overlay(), first);
  EXPECT_EQ(w.overlayObjects(), 1);
}

TEST(FirstScene, AMissingMenuSceneIsALogLineAndTheGameStaysInTheFirstScene) {
  testing::ScratchFolder assets;
  LoadingWorld w(scratchAssets(assets, {"startScene.json"}));
  w.open("startScene");
  w.frames(120);
  EXPECT_EQ(w.sceneName(), "startScene");
  EXPECT_FALSE(w.overlayShown());
  EXPECT_TRUE(w.log->contains("Unknown scene \"MenuScene\""));
  EXPECT_EQ(w.settings.getInt(keys::Music), 1);  // the start-up writes happened all the same
}

TEST(LoadingOverlay, DotsFollowTheSecondsShownAndRestartWithEveryShow) {
  LoadingWorld w;
  w.open("MenuScene");  // a scene with an overlay object and no start-up of its own
  LoadingScreen* overlay = w.overlay();
  ASSERT_NE(overlay, nullptr);
  overlay->MIN_TIME_TO_SHOW = 100;  // keeps the load held back while the texts are read
  ASSERT_TRUE(loadThroughOverlay(*w.engine, "startScene"));
  const struct {
    int frames;  // since the Show
    const char* text;
  } cases[] = {{1, "Loading."}, {59, "Loading."}, {61, "Loading.."}, {119, "Loading.."}, {121, "Loading..."},
               {179, "Loading..."}, {181, "Loading."}, {241, "Loading.."}};
  int ran = 0;
  for (const auto& c : cases) {
    w.frames(c.frames - ran);
    ran = c.frames;
    EXPECT_EQ(w.shownText(), c.text) << "after " << c.frames << " frames";
  }
  // A newer load replaces the shown one and the timer starts again.
  auto newer = w.engine->scenes().loadSceneAsync("startScene");
  overlay->Show(newer);
  EXPECT_FLOAT_EQ(overlay->timeElapsed, 0);
  EXPECT_EQ(overlay->currentLoadingOperation, newer);
  w.frames(30);
  EXPECT_EQ(w.shownText(), "Loading.");
  EXPECT_EQ(w.sceneName(), "MenuScene");
  // Paused game time does not hold the overlay up forever.
  overlay->MIN_TIME_TO_SHOW = 1;
  w.engine->time().setTimeScale(0);
  w.frames(40);
  EXPECT_EQ(w.sceneName(), "startScene");
}

TEST(LoadingOverlay, PercentageIsTheNextWholePercentAndTheBarScalesWithTheProgress) {
  const struct {
    float progress;
    const char* text;
  } cases[] = {{0, "0%"},       {0.5f, "50%"},  {0.501f, "51%"}, {1, "100%"},
               {0.3f, "30%"},   {0.9f, "90%"},  {0.001f, "1%"},  {-0.5f, "0%"},
               {1.5f, "100%"},  {std::numeric_limits<float>::quiet_NaN(), "0%"}};
  for (const auto& c : cases) EXPECT_EQ(LoadingScreen::percentText(c.progress), c.text) << c.progress;

  LoadingWorld w;
  w.open("MenuScene");
  LoadingScreen& overlay = *w.overlay();
  const Vec3 before = overlay.barFillLocalScale;
  overlay.SetProgress(0.25f);
  Vec3 s = overlay.barFillRect->transform().localScale();
  EXPECT_FLOAT_EQ(s.x, 0.25f);
  EXPECT_FLOAT_EQ(s.y, before.y);
  EXPECT_FLOAT_EQ(overlay.barFillLocalScale.x, 0.25f);
  EXPECT_EQ(w.shownPercent(), "25%");
}

TEST(LoadingOverlay, HiddenBarAndPercentageStayHiddenForTheWholeRun) {
  const struct {
    bool hideBar, hidePercent;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    LoadingWorld w;
    // The overlay placed the way a scene places it, with the two flags set.
    std::string scene = R"({ "format": 1, "objects": [ { "name": "LoadingOverlay", "prefab": "loading_overlay",
        "overrides": { ".": { "LoadingScreen": { "hideProgressBar": )" + std::string(c.hideBar ? "true" : "false") +
                        R"(, "hidePercentageText": )" + (c.hidePercent ? "true" : "false") + " } } } } ] }";
    LoadedScene loaded = SceneLoader(*w.engine).loadSceneText(scene, "hidden.json");
    for (auto& root : loaded.roots) w.engine->attachRoot(std::move(root), nullptr);
    LoadingScreen* fresh = w.overlay();
    ASSERT_NE(fresh, nullptr);
    GameObject* bar = fresh->barFillRect->gameObject().parent();
    ASSERT_TRUE(loadThroughOverlay(*w.engine, "MenuScene"));
    w.frames(10);
    EXPECT_TRUE(w.overlayShown());
    EXPECT_EQ(bar->activeInHierarchy(), !c.hideBar);
    EXPECT_EQ(fresh->percentLoadedText->gameObject().activeInHierarchy(), !c.hidePercent);
    EXPECT_EQ(w.shownPercent(), "90%");  // kept up to date even while hidden
    w.frames(60);
    w.frames(2);
    EXPECT_EQ(w.sceneName(), "MenuScene");
    ASSERT_TRUE(loadThroughOverlay(*w.engine, "startScene"));
    w.frames(2);
    EXPECT_EQ(bar->activeInHierarchy(), !c.hideBar);
    EXPECT_EQ(fresh->percentLoadedText->gameObject().activeInHierarchy(), !c.hidePercent);
  }
}

TEST(LoadingOverlay, NoSharedInstanceBetweenEngines) {
  {
    LoadingWorld first;
    first.open("MenuScene");
    ASSERT_NE(first.overlay(), nullptr);
  }
  LoadingWorld second;
  EXPECT_EQ(second.overlay(), nullptr);
  second.open("MenuScene");
  EXPECT_NE(second.overlay(), nullptr);
  // Without an overlay the load still goes on, unheld.
  LoadingWorld bare;
  EXPECT_FALSE(loadThroughOverlay(*bare.engine, "MenuScene"));
  bare.frames(1);
  EXPECT_EQ(bare.sceneName(), "MenuScene");
  EXPECT_FALSE(loadThroughOverlay(*bare.engine, "NoSuchScene"));
  EXPECT_FALSE(loadThroughOverlay(*bare.engine, 99));
  EXPECT_TRUE(bare.log->contains("No scene with build index 99"));
}

// A scene big enough that reading it takes many frames.
void writeBigScene(const fs::path& file, int objects) {
  std::ofstream out(file);
  out << R"({ "format": 1, "name": "Big", "objects": [)";
  for (int i = 0; i < objects; ++i) {
    out << (i ? "," : "") << R"({ "name": "Crate)" << i << R"(", "position": [)" << i << R"(, 1, 0],
      "children": [ { "name": "Label", "position": [0, 2, 0], "scale": [0.5, 0.5, 1] } ] })";
  }
  out << "] }\n";
}

TEST(LoadingOverlay, KeepsDrawingWhileABigSceneIsReadInTheBackground) {
  testing::ScratchFolder assets;
  EngineOptions eo = scratchAssets(assets, {"MenuScene.json"});
  writeBigScene(assets / "scenes" / "Big.json", 60000);
  eo.waitForBackgroundReads = false;  // as in a window
  LoadingWorld w(eo);
  w.open("MenuScene");
  w.overlay()->MIN_TIME_TO_SHOW = 0;
  ASSERT_TRUE(loadThroughOverlay(*w.engine, "Big"));
  auto op = w.overlay()->currentLoadingOperation;
  int framesWhileReading = 0;
  float last = 0;
  bool rising = true;
  for (int i = 0; i < 20000 && !op->isDone(); ++i) {
    w.engine->runFrame(kFrame);
    if (op->progress() < 0.9f) ++framesWhileReading;
    rising = rising && op->progress() >= last;
    last = op->progress();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  EXPECT_TRUE(op->isDone());
  EXPECT_FALSE(op->failed()) << op->error();
  EXPECT_TRUE(rising);
  EXPECT_GE(framesWhileReading, 2);
  EXPECT_EQ(w.sceneName(), "Big");
  EXPECT_NE(w.engine->find("Crate59999"), nullptr);
}

TEST(LoadingOverlay, LetsTheNextSceneInOnlyOnceItsPictureCoversTheScreen) {
  // Drawn as in a window: the overlay's background is made on a worker thread.
  LoadingWorld w(test::optionsWithAssets("loading"), PresentationOptions{.offscreen = true});
  auto* rs = w.engine->system<RenderSystem>();
  ASSERT_NE(rs->gfx(), nullptr);
  rs->sprites().setBackgroundRasterising(true);
  w.open("startScene");
  w.overlay()->MIN_TIME_TO_SHOW = 0;
  w.frames(1);  // the menu's load is handed to the overlay
  ASSERT_TRUE(w.overlay()->isLoading);
  auto overlaysPicture = [&] {
    Graphic* cover = w.engine->system<UiSystem>()->screenCover();
    return cover && cover->gameObject().isChildOf(w.overlay()->gameObject());
  };
  bool coveredAtSwitch = false;
  int framesUncovered = 0;
  for (int i = 0; i < 2000 && w.sceneName() == "startScene"; ++i) {
    framesUncovered += !overlaysPicture();
    coveredAtSwitch = overlaysPicture();
    w.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(w.sceneName(), "MenuScene");
  EXPECT_TRUE(coveredAtSwitch);
  EXPECT_GE(framesUncovered, 1);  // the picture was still in the making at first
  // Shown again a while later: covered at once, its picture kept.
  w.frames(300);
  ASSERT_TRUE(loadThroughOverlay(*w.engine, "startScene"));
  w.frames(1);
  EXPECT_TRUE(overlaysPicture());
}

}  // namespace
}  // namespace wompel
