// Writing and reading a ghost text of 30,000 samples (a race of ten minutes at
// 50 physics steps per second), our list serialiser beside nlohmann_json and,
// where installed, RapidJSON (the fastest JSON library on the machine) doing
// the same work on the same track.
#include <benchmark/benchmark.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/protocol/GhostText.h"

#if __has_include(<rapidjson/document.h>)
#define WOMPEL_HAVE_RAPIDJSON 1
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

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
  std::string text = wompel::buildGhostText(t.positions, t.rotations, 2, 1, 3, 0);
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

#ifdef WOMPEL_HAVE_RAPIDJSON
// RapidJSON has no 7-digit float form; it writes the shortest double, so its
// text is longer than ours.
std::string rapidjsonWrite(const Track& t) {
  rapidjson::StringBuffer buffer;
  auto list = [&buffer](const auto& items, auto&& members) {
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    for (const auto& item : items) {
      w.StartObject();
      members(w, item);
      w.EndObject();
    }
    w.EndArray();
  };
  list(t.positions, [](auto& w, const Vec3& p) {
    w.Key("x"); w.Double(p.x); w.Key("y"); w.Double(p.y); w.Key("z"); w.Double(p.z);
  });
  std::string out(buffer.GetString(), buffer.GetSize());
  buffer.Clear();
  list(t.rotations, [](auto& w, const Quat& q) {
    w.Key("x"); w.Double(q.x); w.Key("y"); w.Double(q.y); w.Key("z"); w.Double(q.z); w.Key("w"); w.Double(q.w);
  });
  out += "ROTATION";
  out.append(buffer.GetString(), buffer.GetSize());
  out += "WHEELS2SPOILER1EXHAUST3SKIN0";
  return out;
}

void BM_GhostWrite_RapidJson(benchmark::State& state) {
  const Track& t = track();
  for (auto _ : state) {
    std::string text = rapidjsonWrite(t);
    benchmark::DoNotOptimize(text.data());
    state.counters["bytes"] = static_cast<double>(text.size());
  }
}
BENCHMARK(BM_GhostWrite_RapidJson)->Unit(benchmark::kMillisecond);

// Reads the text our writer produced, so both readers parse the same bytes.
void BM_GhostRead_RapidJson(benchmark::State& state) {
  const Track& t = track();
  std::string text = wompel::buildGhostText(t.positions, t.rotations, 2, 1, 3, 0);
  for (auto _ : state) {
    std::string_view all = text;
    std::size_t rot = all.find("ROTATION");
    std::size_t wheels = all.find("WHEELS");
    rapidjson::Document positionsJson;
    positionsJson.Parse(text.data(), rot);
    rapidjson::Document rotationsJson;
    rotationsJson.Parse(text.data() + rot + 8, wheels - rot - 8);
    if (positionsJson.HasParseError() || rotationsJson.HasParseError()) state.SkipWithError("parse error");
    std::vector<Vec3> positions;
    positions.reserve(positionsJson.Size());
    for (const auto& p : positionsJson.GetArray())
      positions.push_back({p["x"].GetFloat(), p["y"].GetFloat(), p["z"].GetFloat()});
    std::vector<Quat> rotations;
    rotations.reserve(rotationsJson.Size());
    for (const auto& q : rotationsJson.GetArray())
      rotations.push_back({q["x"].GetFloat(), q["y"].GetFloat(), q["z"].GetFloat(), q["w"].GetFloat()});
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(rotations.data());
  }
}
BENCHMARK(BM_GhostRead_RapidJson)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
