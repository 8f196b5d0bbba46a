// Writing and reading a ghost text of 30,000 samples (a race of ten minutes at
// 50 physics steps per second), our list serialiser beside nlohmann_json and,
// where installed, RapidJSON (the fastest JSON library on the machine) doing
// the same work on the same track. Every reader parses the text our writer
// produced, so all of them read the same bytes.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/protocol/GhostJson.h"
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
constexpr std::string_view kEquipment = "WHEELS2SPOILER1EXHAUST3SKIN0";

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
      float flip = i % 900 < 60 ? static_cast<float>(i % 900) * 6.0f : 0.0f;  // a somersault now and then
      t.rotations.push_back(Quat::fromZDegrees(25.0f * std::sin(s * 1.3f) + flip));
    }
    return t;
  }();
  return t;
}

std::string oursWrite(const Track& t) { return wompel::buildGhostText(t.positions, t.rotations, 2, 1, 3, 0); }

Track oursRead(std::string_view text) {
  auto parsed = wompel::parseGhostText(text);
  if (!parsed) return {};
  return {std::move(parsed->positions), std::move(parsed->rotations)};
}

// The two list pieces for the reference readers, which have no word split.
std::pair<std::string_view, std::string_view> listPieces(std::string_view text) {
  std::size_t rot = text.find("ROTATION");
  std::size_t wheels = text.find("WHEELS");
  return {text.substr(0, rot), text.substr(rot + 8, wheels - rot - 8)};
}

// Fills a track from parsed arrays, given how a member is read as a float.
template <class Array, class Get>
Track trackFrom(const Array& positions, const Array& rotations, Get get) {
  Track t;
  for (const auto& p : positions) t.positions.push_back({get(p, "x"), get(p, "y"), get(p, "z")});
  for (const auto& q : rotations) t.rotations.push_back({get(q, "x"), get(q, "y"), get(q, "z"), get(q, "w")});
  return t;
}

std::string nlohmannWrite(const Track& t) {
  nlohmann::ordered_json positions = nlohmann::ordered_json::array();
  for (const Vec3& p : t.positions) positions.push_back({{"x", p.x}, {"y", p.y}, {"z", p.z}});
  nlohmann::ordered_json rotations = nlohmann::ordered_json::array();
  for (const Quat& q : t.rotations) rotations.push_back({{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}});
  return positions.dump() + "ROTATION" + rotations.dump() + std::string(kEquipment);
}

Track nlohmannRead(std::string_view text) {
  auto [p, r] = listPieces(text);
  auto positions = nlohmann::json::parse(p);
  auto rotations = nlohmann::json::parse(r);
  return trackFrom(positions, rotations, [](const nlohmann::json& o, const char* k) { return o[k].get<float>(); });
}

#ifdef WOMPEL_HAVE_RAPIDJSON
// RapidJSON has no 7-digit float form; it writes the shortest double, so its
// text is longer than ours.
std::string rapidjsonWrite(const Track& t) {
  std::string out;
  auto list = [&out](const auto& items, std::initializer_list<const char*> names, auto component) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    for (const auto& item : items) {
      w.StartObject();
      int i = 0;
      for (const char* name : names) {
        w.Key(name);
        w.Double(component(item, i++));
      }
      w.EndObject();
    }
    w.EndArray();
    out.append(buffer.GetString(), buffer.GetSize());
  };
  list(t.positions, {"x", "y", "z"}, [](const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; });
  out += "ROTATION";
  list(t.rotations, {"x", "y", "z", "w"},
       [](const Quat& q, int i) { return i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w; });
  out += kEquipment;
  return out;
}

Track rapidjsonRead(std::string_view text) {
  auto [p, r] = listPieces(text);
  rapidjson::Document positions;
  positions.Parse(p.data(), p.size());
  rapidjson::Document rotations;
  rotations.Parse(r.data(), r.size());
  if (positions.HasParseError() || rotations.HasParseError()) return {};
  return trackFrom(positions.GetArray(), rotations.GetArray(),
                   [](const rapidjson::Value& o, const char* k) { return o[k].GetFloat(); });
}
#endif

void BM_GhostWrite(benchmark::State& state, std::string (*write)(const Track&)) {
  for (auto _ : state) {
    std::string text = write(track());
    benchmark::DoNotOptimize(text.data());
    state.counters["bytes"] = static_cast<double>(text.size());
  }
}

void BM_GhostRead(benchmark::State& state, Track (*read)(std::string_view)) {
  const std::string text = oursWrite(track());
  for (auto _ : state) {
    Track t = read(text);
    if (t.positions.size() != kSamples || t.rotations.size() != kSamples) {
      state.SkipWithError("ghost text not read");
      break;
    }
    benchmark::DoNotOptimize(t.positions.data());
  }
}

// The ghost reply as it arrives: the ghost text inside a JSON string, where
// every quote of the lists is escaped.
void BM_GhostRecordRoundTrip(benchmark::State& state) {
  const wompel::Ghost ghost{true, "Fahrer#42", 3100, oursWrite(track())};
  for (auto _ : state) {
    std::string reply = wompel::writeGhostRecord(ghost);
    auto back = wompel::readGhostRecord(reply);
    if (!back || back->ghost.size() != ghost.ghost.size()) {
      state.SkipWithError("record not read");
      break;
    }
    benchmark::DoNotOptimize(back->ghost.data());
  }
}
BENCHMARK(BM_GhostRecordRoundTrip)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_GhostWrite, Ours, oursWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GhostRead, Ours, oursRead)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GhostWrite, Nlohmann, nlohmannWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GhostRead, Nlohmann, nlohmannRead)->Unit(benchmark::kMillisecond);
#ifdef WOMPEL_HAVE_RAPIDJSON
BENCHMARK_CAPTURE(BM_GhostWrite, RapidJson, rapidjsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GhostRead, RapidJson, rapidjsonRead)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

WOMPEL_BENCHMARK_MAIN()
