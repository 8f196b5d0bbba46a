// Writing and reading a ghost text of 30,000 samples (a race of ten minutes at
// 50 physics steps per second), our list serialiser beside nlohmann_json doing
// the same work on the same track.
#include <benchmark/benchmark.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/protocol/GhostText.h"

namespace {

using wompel::Quat;
using wompel::Vec3;

constexpr int kSamples = 30000;

struct Track {
  std::vector<Vec3> positions;
  std::vector<Quat> rotations;
};

const Track& track() {
  static const Track t = [] {
    Track t;
    for (int i = 0; i < kSamples; ++i) {
      float s = static_cast<float>(i) * 0.02f;
      t.positions.push_back({s * 11.3f, 2.0f + 3.5f * std::sin(s * 0.7f) + 0.01f * static_cast<float>(i % 17), 0.0f});
      t.rotations.push_back(Quat::fromZDegrees(25.0f * std::sin(s * 1.3f) + (i % 900 < 60 ? static_cast<float>(i % 900) * 6.0f : 0.0f)));
    }
    return t;
  }();
  return t;
}

void BM_GhostWrite_Ours(benchmark::State& state) {
  const Track& t = track();
  for (auto _ : state) {
    std::string text = wompel::buildGhostText(t.positions, t.rotations, 2, 1, 3, 0);
    benchmark::DoNotOptimize(text.data());
    state.counters["bytes"] = static_cast<double>(text.size());
  }
}
BENCHMARK(BM_GhostWrite_Ours)->Unit(benchmark::kMillisecond);

void BM_GhostRead_Ours(benchmark::State& state) {
  const Track& t = track();
  std::string text = wompel::buildGhostText(t.positions, t.rotations, 2, 1, 3, 0);
  for (auto _ : state) {
    auto parsed = wompel::parseGhostText(text);
    if (!parsed || parsed->positions.size() != kSamples) state.SkipWithError("ghost text not read");
    benchmark::DoNotOptimize(parsed->positions.data());
  }
}
BENCHMARK(BM_GhostRead_Ours)->Unit(benchmark::kMillisecond);

// Reference: nlohmann builds the same arrays (ordered members) and dumps them.
std::string nlohmannWrite(const Track& t) {
  nlohmann::ordered_json positions = nlohmann::ordered_json::array();
  for (const Vec3& p : t.positions) positions.push_back({{"x", p.x}, {"y", p.y}, {"z", p.z}});
  nlohmann::ordered_json rotations = nlohmann::ordered_json::array();
  for (const Quat& q : t.rotations) rotations.push_back({{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}});
  return positions.dump() + "ROTATION" + rotations.dump() + "WHEELS2SPOILER1EXHAUST3SKIN0";
}

void BM_GhostWrite_Nlohmann(benchmark::State& state) {
  const Track& t = track();
  for (auto _ : state) {
    std::string text = nlohmannWrite(t);
    benchmark::DoNotOptimize(text.data());
    state.counters["bytes"] = static_cast<double>(text.size());
  }
}
BENCHMARK(BM_GhostWrite_Nlohmann)->Unit(benchmark::kMillisecond);

void BM_GhostRead_Nlohmann(benchmark::State& state) {
  const Track& t = track();
  std::string text = nlohmannWrite(t);
  for (auto _ : state) {
    std::string_view all = text;
    std::size_t rot = all.find("ROTATION");
    std::size_t wheels = all.find("WHEELS");
    auto positionsJson = nlohmann::json::parse(all.substr(0, rot));
    auto rotationsJson = nlohmann::json::parse(all.substr(rot + 8, wheels - rot - 8));
    std::vector<Vec3> positions;
    positions.reserve(positionsJson.size());
    for (const auto& p : positionsJson)
      positions.push_back({p["x"].get<float>(), p["y"].get<float>(), p["z"].get<float>()});
    std::vector<Quat> rotations;
    rotations.reserve(rotationsJson.size());
    for (const auto& q : rotationsJson)
      rotations.push_back({q["x"].get<float>(), q["y"].get<float>(), q["z"].get<float>(), q["w"].get<float>()});
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(rotations.data());
  }
}
BENCHMARK(BM_GhostRead_Nlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
