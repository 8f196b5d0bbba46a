// A challenge race frame: the brewery driven by the autopilot against the
// shipped bot run from the real score server on 127.0.0.1, with the replay,
// the label and the arrow; the same race single-player in the same process is
// the reference. Reports ms per frame of each and their ratio (budget 0.5 ms).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "app/GameAssembly.h"
#include "data/SettingsKeys.h"
#include "net/ScoreServerLink.h"
#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"
#include "platform/http/HttpClient.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/device/DeviceModule.h"
#include "race/IngameManager.h"
#include "server/ScoreServer.h"
#include "race/Autopilot.h"

using namespace wompel;

namespace {

const std::string kToken = "B3nchT0k3nB3nchT0k3nB3nchT0k3nB3nchT0k3nB3nchT0k3nB3nchT0k3nB3";

struct Served {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wompel-bench-" + std::to_string(::getpid()));
  server::ScoreServer server;
  int port = 0;
  Served() {
    std::filesystem::create_directories(dir);
    server::ServerOptions o;
    o.port = 0;
    o.dbPath = (dir / "scores.db").string();
    o.apiToken = kToken;
    o.threads = 2;
    o.log = [](std::string_view) {};
    port = server.start(o);
  }
  ~Served() {
    server.stop();
    std::filesystem::remove_all(dir);
  }
};

// Mean ms per frame of the race from its start to the completion screen.
double raceFrameMs(bool challenge, Served& served, bool& ok) {
  MemorySettingsStore settings;
  EngineOptions eo;
  eo.settings = &settings;
  Engine engine(eo);
  engine.log().setEchoToStderr(false);
  settings.setInt(keys::IsMultiplayerActive, challenge ? 1 : 0);
  settings.setString(keys::PlayerNameWithHashtag, "Bench#1");
  installGame(engine);
  installAutopilot(engine);
  HttpSettings hs;
  auto* http = engine.emplaceSystem<HttpSystem>(engine.log(), hs);
  engine.emplaceSystem<ScoreServerLink>(
      ScoreServerSettings{"http://127.0.0.1:" + std::to_string(served.port) + "/api/v2/", kToken, {}});
  engine.scenes().loadScene("levelBrauerei");
  engine.runFrame(0);
  engine.runFrame(0);
  IngameManager& m = *engine.findWithTag("IngameManager")->getComponent<IngameManager>();
  const float dt = engine.time().fixedDeltaTime();
  // The intro and the opponent's arrival are not timed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(m.level && m.level->activeInHierarchy()) && std::chrono::steady_clock::now() < until) {
    engine.runFrame(dt);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ok = m.level && m.level->activeInHierarchy() && (!challenge || m.ghostIsCreated || m.isMultiplayer);
  long n = 0;
  const auto t0 = std::chrono::steady_clock::now();
  while (!m.completionscreenShown && n < 20000) {
    engine.runFrame(dt);
    ++n;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  ok = ok && m.completionscreenShown && (!challenge || m.ghostIsCreated);
  http->closeConnections();
  return n ? ms / static_cast<double>(n) : 0;
}

void BM_ChallengeRaceFrame(benchmark::State& state) {
  Served served;
  double challenge = 0, single = 0;
  for (auto _ : state) {
    bool ok1 = false, ok2 = false;
    challenge += raceFrameMs(true, served, ok1);
    single += raceFrameMs(false, served, ok2);
    if (!ok1 || !ok2) {
      state.SkipWithError("a race did not run to its completion screen");
      return;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["challenge_ms_per_frame"] = challenge / n;
  state.counters["single_ms_per_frame"] = single / n;
  state.counters["ratio"] = single > 0 ? challenge / single : 0;
}
BENCHMARK(BM_ChallengeRaceFrame)->Unit(benchmark::kSecond)->Iterations(wompel::bench::iterations(3));

}  // namespace

WOMPEL_BENCHMARK_MAIN()
