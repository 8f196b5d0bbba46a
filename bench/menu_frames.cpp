// The menu as a player meets it, drawn with the software renderer at 1280 x 720
// (loading the menu behind the overlay is in bench_scene_loading):
//   BM_MenuDirectLoadFirstFrame  a new engine, MenuScene loaded directly, to its first drawn frame
//                                with the main panel, at 1280x720 and 1920x1080 (cold sprite cache:
//                                the backgrounds are rasterised, most of the time)
//   BM_MenuFrame                 one frame of the main panel once everything is cached
//   BM_MenuOpenBoard             opening the highscore board and filling its rows, to the drawn frame
//   BM_EmptySceneFrame           reference: one frame of an engine with a camera only
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/GameAssembly.h"
#include "data/SettingsKeys.h"
#include "menu/MainMenuManager.h"
#include "menu/PlayerAndSettings.h"
#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace wompel;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Menu {
  MemorySettingsStore settings;
  std::unique_ptr<Engine> engine;
  explicit Menu(int height = 720) {
    // A registered player coming back from the map: the main panel at once, no splash.
    settings.setString(keys::HasRecentlyPlayed, keys::TextTrue);
    settings.setString(keys::HasAlreadyPlayed, keys::TextTrue);
    settings.setString(keys::PlayerNameWithHashtag, "Anna#1234");
    settings.setInt(keys::Music, std::getenv("MENU_BENCH_NO_MUSIC") ? 0 : 1);
    settings.setInt(keys::Sounds, 1);
    EngineOptions eo;
    eo.settings = &settings;
    engine = std::make_unique<Engine>(eo);
    installGame(*engine, {}, {.width = height * 16 / 9, .height = height, .offscreen = true});
  }
  MainMenuManager& menu() { return *engine->findWithTag("MainMenuManager")->getComponent<MainMenuManager>(); }
};

void BM_MenuDirectLoadFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto t0 = Clock::now();
    Menu m(static_cast<int>(state.range(0)));
    if (!m.engine->scenes().loadScene("MenuScene")) {
      state.SkipWithError("MenuScene does not load");
      return;
    }
    m.engine->runFrame(1.0f / 60.0f);  // the scene comes in at the end of this frame
    m.engine->runFrame(1.0f / 60.0f);  // starts and draws the main panel
    state.SetIterationTime(secondsSince(t0));
  }
}
BENCHMARK(BM_MenuDirectLoadFirstFrame)->Arg(720)->Arg(1080)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MenuFrame(benchmark::State& state) {
  Menu m;
  m.engine->scenes().loadScene("MenuScene");
  m.engine->headlessRun(5);
  for (auto _ : state) m.engine->runFrame(1.0f / 60.0f);
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMillisecond);

void BM_MenuOpenBoard(benchmark::State& state) {
  Menu m;
  m.engine->scenes().loadScene("MenuScene");
  m.engine->headlessRun(5);
  HighscoreRangeHelper ranking;
  for (int i = 1; i <= 50; ++i) ranking.ranks.push_back({"Spieler" + std::to_string(i) + "#" + std::to_string(i), std::to_string(9000 - i), std::to_string(i)});
  ranking.me = ranking.ranks[9];
  PlayerAndSettings& board = *m.engine->findWithTag("PlayerAndSettings")->getComponent<PlayerAndSettings>();
  for (auto _ : state) {
    m.menu().showHighscoreMenu();
    board.updateHrh(ranking);
    m.engine->runFrame(1.0f / 60.0f);
    state.PauseTiming();
    m.menu().showMainMenu();
    m.engine->runFrame(1.0f / 60.0f);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MenuOpenBoard)->Unit(benchmark::kMillisecond);

void BM_EmptySceneFrame(benchmark::State& state) {
  Engine e;
  installPresentation(e, {.width = 1280, .height = 720, .offscreen = true});
  e.createObject("Main Camera");
  e.headlessRun(3);
  for (auto _ : state) e.runFrame(1.0f / 60.0f);
}
BENCHMARK(BM_EmptySceneFrame)->Unit(benchmark::kMillisecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()
