// Scene loading as a player meets it, drawn with the software renderer at
// 1280 x 720:
//   BM_BareEngineFirstFrame   reference: a new engine with an empty scene, one drawn frame
//   BM_FirstSceneFirstFrame   a new engine as the game sets it up, to the first frame
//                             that draws the loading overlay of the first scene
//   BM_MenuBehindOverlay      from the overlay's Show to the menu's first drawn frame
//   BM_LevelBehindOverlay     a scene change to the brewery level through the overlay
//   ...PicturesInBackground   the same with the pictures rasterised off the frame, as in a window
// The overlay's minimum time is set to 0, so the figures are the loads themselves;
// it has been shown once before (as the first scene does in the game).
// "longestFrameMs" is the longest frame while the next scene was read: the frames
// a window keeps drawing. Until the menu scene exists the menu figure uses the
// small stand-in menu of tests/data/loading ("standIn" = 1).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/GameAssembly.h"
#include "loading/LoadingScreen.h"
#include "platform/Engine.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/RenderSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace wompel;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::unique_ptr<Engine> gameEngine(const std::string& assetDir = {}, bool window = false) {
  EngineOptions eo;
  eo.assetDir = assetDir;
  eo.waitForBackgroundReads = !window;
  auto e = std::make_unique<Engine>(eo);
  PresentationOptions po;
  po.offscreen = true;
  po.width = 1280;
  po.height = 720;
  installGame(*e, {}, po);
  return e;
}

std::string menuAssets(bool& standIn) {
  auto probe = std::make_unique<Engine>();
  standIn = !probe->scenes().sceneExists("MenuScene");
  return standIn ? std::string(WOMPEL_BENCH_FIXTURES) + "/loading" : std::string();
}

void BM_BareEngineFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto t0 = Clock::now();
    EngineOptions eo;
    auto e = std::make_unique<Engine>(eo);
    installPresentation(*e, {.width = 1280, .height = 720, .offscreen = true});
    e->createObject("Main Camera");
    e->runFrame(1.0f / 60.0f);
    state.SetIterationTime(msSince(t0) / 1000);
  }
}
BENCHMARK(BM_BareEngineFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstSceneFirstFrame(benchmark::State& state) {
  bool standIn = false;
  std::string assets = menuAssets(standIn);
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto e = gameEngine(assets);
    if (!e->scenes().loadScene("startScene")) {
      state.SkipWithError("startScene does not load");
      return;
    }
    // The scene comes in at the end of the first frame; its start shows the overlay in the second.
    for (int i = 0; i < 10; ++i) {
      e->runFrame(1.0f / 60.0f);
      LoadingScreen* overlay = LoadingScreen::instance(*e);
      if (overlay && overlay->isLoading) break;
    }
    state.SetIterationTime(msSince(t0) / 1000);
    LoadingScreen* overlay = LoadingScreen::instance(*e);
    if (!overlay || !overlay->isLoading) {
      state.SkipWithError("the first scene does not show the loading overlay");
      return;
    }
  }
  state.counters["standIn"] = standIn;
}
BENCHMARK(BM_FirstSceneFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// One change to `target` behind the overlay; the time from the Show to the
// first drawn frame of the new scene, and the longest frame in between.
bool changeScene(benchmark::State& state, Engine& e, const std::string& target, double& longest,
                 Engine::FramePhases& longestPhases) {
  LoadingScreen* overlay = LoadingScreen::instance(e);
  if (!overlay) {
    state.SkipWithError("no loading overlay");
    return false;
  }
  overlay->MIN_TIME_TO_SHOW = 0;
  auto t0 = Clock::now();
  if (!loadThroughOverlay(e, target)) {
    state.SkipWithError(("cannot load " + target + " through the overlay").c_str());
    return false;
  }
  auto op = overlay->currentLoadingOperation;
  // Until the overlay is gone: done, and (in a window) the new scene's first pictures made.
  for (int i = 0; i < 100000 && (overlay->isLoading || !op->isDone()); ++i) {
    auto f0 = Clock::now();
    e.runFrame(1.0f / 60.0f);
    if (const double ms = msSince(f0); ms > longest) {
      longest = ms;
      longestPhases = e.lastFramePhases();
    }
  }
  state.SetIterationTime(msSince(t0) / 1000);
  if (!op->isDone() || op->failed()) {
    state.SkipWithError(("the change to " + target + " did not finish: " + op->error()).c_str());
    return false;
  }
  return true;
}

// As in the game, where the first scene has shown the overlay before any other
// change: one change through it (to the small start scene) with its pictures made.
bool warmOverlay(benchmark::State& state, Engine& e) {
  LoadingScreen* overlay = LoadingScreen::instance(e);
  if (!overlay || !loadThroughOverlay(e, "startScene")) {
    state.SkipWithError("no loading overlay to warm up");
    return false;
  }
  overlay->MIN_TIME_TO_SHOW = 0;
  auto op = overlay->currentLoadingOperation;
  auto t0 = Clock::now();
  auto* rs = e.system<RenderSystem>();
  while ((overlay->isLoading || !op->isDone() || rs->sprites().pendingCount() > 0) && msSince(t0) < 20000) {
    e.runFrame(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void behindOverlay(benchmark::State& state, const std::string& assets, const std::string& target,
                   bool backgroundPictures = false) {
  auto e = gameEngine(assets, /*window=*/true);
  if (backgroundPictures) e->system<RenderSystem>()->sprites().setBackgroundRasterising(true);
  if (!e->scenes().loadScene("startScene")) {
    state.SkipWithError("startScene does not load");
    return;
  }
  e->headlessRun(3);
  if (!warmOverlay(state, *e)) return;
  e->headlessRun(2);
  double longest = 0;
  Engine::FramePhases phases;
  for (auto _ : state) {
    if (!changeScene(state, *e, target, longest, phases)) return;
    state.PauseTiming();
    // Back to a small scene, so every iteration changes to the target anew.
    e->scenes().loadScene("startScene");
    e->headlessRun(2);
    state.ResumeTiming();
  }
  state.counters["longestFrameMs"] = longest;
  // Where that frame's time went: the scene switch at its end, the new behaviours' starts, drawing.
  state.counters["switchMs"] = phases.endOfFrame * 1e3;
  state.counters["startsMs"] = phases.starts * 1e3;
  state.counters["drawMs"] = phases.render * 1e3;
}

void BM_MenuBehindOverlay(benchmark::State& state) {
  bool standIn = false;
  std::string assets = menuAssets(standIn);
  behindOverlay(state, assets, "MenuScene");
  state.counters["standIn"] = standIn;
}
BENCHMARK(BM_MenuBehindOverlay)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LevelBehindOverlay(benchmark::State& state) { behindOverlay(state, {}, "levelBrauerei"); }
BENCHMARK(BM_LevelBehindOverlay)->UseManualTime()->Unit(benchmark::kMillisecond);

// As a window does it: the level's pictures rasterised on worker threads while the overlay stays up.
void BM_LevelBehindOverlayPicturesInBackground(benchmark::State& state) {
  behindOverlay(state, {}, "levelBrauerei", true);
}
BENCHMARK(BM_LevelBehindOverlayPicturesInBackground)->UseManualTime()->Unit(benchmark::kMillisecond);

// Back to the level map after a race, as a window does it.
void BM_MapBehindOverlayPicturesInBackground(benchmark::State& state) {
  behindOverlay(state, {}, "MapScene", true);
}
BENCHMARK(BM_MapBehindOverlayPicturesInBackground)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()
