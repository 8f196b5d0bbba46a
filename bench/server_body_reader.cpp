// Reading a level score's request body (the brewery's bot run padded to the
// longest run the level takes, about 2 MB) with the server's body reader
// beside nlohmann_json reading the same bytes into its tree, as the routes
// would otherwise do. The reader keeps only top-level members and checks
// nested ones without building them.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <nlohmann/json.hpp>
#include <string>

#include "net/protocol/GhostText.h"
#include "server/FlatJson.h"
#include "server/RunCheck.h"

using namespace wompel;

namespace {

const std::string& body() {
  static const std::string text = [] {
    const auto data = server::LevelData::load(server::LevelData::defaultDir());
    const server::LevelFacts* level = data->find("Brauerei1");
    if (!level || !level->bot) return std::string();
    auto t = parseGhostText(level->bot->ghost);
    if (!t) return std::string();
    t->positions.resize(server::maxSamplesFor(*level), t->positions.back());
    t->rotations.resize(server::maxSamplesFor(*level), t->rotations.back());
    nlohmann::json j = {{"apitoken", std::string(60, 'a')},
                        {"nickname", "Spieler#1234"},
                        {"points", level->bot->points},
                        {"level", "Brauerei1"},
                        {"ghost", buildGhostText(t->positions, t->rotations, 1, 2, 0, 3)}};
    return j.dump();
  }();
  return text;
}

void BM_FlatReader(benchmark::State& state) {
  if (body().empty()) {
    state.SkipWithError("no shipped level data for Brauerei1");
    return;
  }
  for (auto _ : state) {
    server::FlatObject obj;
    if (server::parseFlatObject(body(), obj) != server::FlatResult::Ok || obj["ghost"].text.empty()) {
      state.SkipWithError("the body does not read");
      return;
    }
    benchmark::DoNotOptimize(obj);
  }
  state.counters["bytes"] = static_cast<double>(body().size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_FlatReader)->Unit(benchmark::kMillisecond);

// The reference: a general JSON reader building its tree of the same body.
void BM_NlohmannReader(benchmark::State& state) {
  if (body().empty()) {
    state.SkipWithError("no shipped level data for Brauerei1");
    return;
  }
  for (auto _ : state) {
    auto j = nlohmann::json::parse(body(), nullptr, false);
    if (j.is_discarded() || !j.contains("ghost")) {
      state.SkipWithError("the body does not read");
      return;
    }
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_NlohmannReader)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
