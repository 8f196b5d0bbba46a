/*
 * Loads the level facts from a directory and measures submitted runs against them. load() turns
 * every failure into an object with no levels and a reason, so its callers get no exception from a
 * bad file. checkRun() parses the ghost text, then goes from cheap checks on the whole run to a
 * pass over its samples, and returns the first reason it finds. The points bound comes last
 * because it depends on the number of samples, which has been limited by then.
 */
#include "server/RunCheck.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "net/protocol/GhostText.h"

namespace wompel::server {

namespace {

// The first sample must lie this close to the level's start, the furthest
// one at least this close to the finish line (units).
constexpr double kStartTolerance = 3.0;
// Example: with the finish at x = 100, a run whose furthest sample is at 99.5 has arrived, one at
// 99.4 has not.
constexpr double kFinishTolerance = 0.5;

// Nothing is returned only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Four significant digits for the messages: 12.3456 becomes "12.35".
std::string number(double v) {
  std::ostringstream s;
  s.precision(4);
  s << v;
  return s.str();
}

}  // namespace

// An environment variable that is set and not empty wins without a look at whether the directory
// exists. The installed copies, in contrast, count only if their levels.json is there.
std::string LevelData::defaultDir() {
  if (const char* env = std::getenv("WOMPEL_ASSET_DIR"); env && *env) return std::string(env) + "/ghosts";
  // An installed copy: the game's data package, else the server's own copy, beside bin/.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Two steps up from the program itself: /opt/game/bin/server leads to /opt/game/share.
    const std::filesystem::path share = exe.parent_path().parent_path() / "share";
    for (const char* dir : {"wompelcar/ghosts", "wompelcar-server/ghosts"}) {
      if (std::filesystem::is_regular_file(share / dir / "levels.json", ec)) return (share / dir).string();
    }
  }
#ifdef WOMPEL_SOURCE_ASSET_DIR
  return std::string(WOMPEL_SOURCE_ASSET_DIR) + "/ghosts";
#else
  return "assets/ghosts";
#endif
}

std::shared_ptr<const LevelData> LevelData::load(const std::string& dir) {
  const std::string file = dir + "/levels.json";
  const auto text = readWholeFile(file);
  if (!text) return std::make_shared<LevelData>(std::vector<LevelFacts>{}, "cannot read " + file);
  std::vector<LevelFacts> levels;
  // at() and get() throw on a missing member or a wrong type, and unreadable bot files throw
  // below. The catch then discards the levels already read too: the data is complete or empty,
  // never partial.
  try {
    const auto j = nlohmann::json::parse(*text);
    for (const auto& l : j.at("levels")) {
      LevelFacts f;
      f.level = l.at("level").get<std::string>();
      f.scene = l.at("scene").get<std::string>();
      f.startX = l.at("start").at(0).get<double>();
      f.startY = l.at("start").at(1).get<double>();
      f.finishX = l.at("finish").at(0).get<double>();
      f.finishY = l.at("finish").at(1).get<double>();
      f.pickupPoints = l.at("pickupPoints").get<std::int64_t>();
      f.bottleOpeners = l.at("bottleOpeners").get<int>();
      f.maxStepForward = l.at("maxStepForward").get<double>();
      f.minSamples = l.at("minSamples").get<std::int64_t>();
      if (l.contains("bot")) {
        const auto& b = l.at("bot");
        const std::string ghostFile = dir + "/" + b.at("ghost").get<std::string>();
        auto ghost = readWholeFile(ghostFile);
        if (!ghost) throw std::runtime_error("cannot read " + ghostFile);
        // Line ends after the text are file formatting, not part of the run, so they are cut
        // before it is stored.
        const auto trim = [](std::string& s) {
          while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        };
        trim(*ghost);
        std::string inputs;
        if (b.contains("inputs")) {
          const std::string inputsFile = dir + "/" + b.at("inputs").get<std::string>();
          auto text = readWholeFile(inputsFile);
          if (!text) throw std::runtime_error("cannot read " + inputsFile);
          trim(*text);
          inputs = std::move(*text);
        }
        f.bot = BotRun{b.at("nickname").get<std::string>(), b.at("points").get<std::int64_t>(), std::move(*ghost),
                       std::move(inputs)};
      }
      levels.push_back(std::move(f));
    }
  } catch (const std::exception& e) {
    return std::make_shared<LevelData>(std::vector<LevelFacts>{}, file + ": " + e.what());
  }
  return std::make_shared<LevelData>(std::move(levels));
}

// The pointer leads into this object's own vector, so it is valid only as long as the LevelData
// lives. An unknown level gives nullptr.
const LevelFacts* LevelData::find(std::string_view level) const {
  for (const LevelFacts& f : levels_)
    if (f.level == level) return &f;
  return nullptr;
}

std::int64_t maxPointsFor(const LevelFacts& level, std::int64_t samples) {
  // A started second counts as a whole one: 1010 samples last 20.2 s and count as 21. With 200
  // pickup points and one bottle opener, that allows 4 * (200 + 10 * 21) + 1500 = 3140 points.
  const auto seconds = static_cast<std::int64_t>(std::ceil(static_cast<double>(samples) * kSampleSeconds));
  const std::int64_t lives = kStartLives + level.bottleOpeners;
  return lives * (level.pickupPoints + kSomersaultPoints * seconds) + kChallengeBonus;
}

std::int64_t maxSamplesFor(const LevelFacts& level) {
  // A minimum of 1000 samples allows 8000; one of 5000 would allow 40000 and is held to 30000.
  // Without a minimum, only the general limit applies.
  return level.minSamples > 0 ? std::min(kMaxSamples, kSlowestRunFactor * level.minSamples) : kMaxSamples;
}

std::string checkRun(const LevelFacts& level, std::string_view ghost, std::int64_t points) {
  const Result<GhostTrack> track = parseGhostText(ghost);
  if (!track) return "ghost text unreadable: " + track.error();
  const auto& pos = track->positions;
  if (pos.size() != track->rotations.size()) return "positions and rotations differ in number";
  // A car no game can dress: the challenger could not read its opponent.
  if (track->equipment) {
    std::string outside;
    // The verdict is taken from the text this call fills in, which also names the offending part
    // in the reply.
    withinCatalogue(*track->equipment, &outside);
    if (!outside.empty()) return "equipment without a variant: " + outside;
  }
  const auto samples = static_cast<std::int64_t>(pos.size());
  // Needed even where the level sets no minimum, since front() below requires at least one sample.
  if (samples == 0) return "run has no samples";
  if (samples < level.minSamples) {
    return "run of " + std::to_string(samples) + " samples, the level needs at least " +
           std::to_string(level.minSamples);
  }
  if (const std::int64_t most = maxSamplesFor(level); samples > most) {
    return "run of " + std::to_string(samples) + " samples is longer than the level allows (" +
           std::to_string(most) + ")";
  }
  // A NaN coordinate makes this comparison false and gets past it; the finiteness test in the loop
  // catches it at sample 0.
  if (std::hypot(pos.front().x - level.startX, pos.front().y - level.startY) > kStartTolerance) {
    return "run does not begin at the level's start";
  }
  double furthest = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < pos.size(); ++i) {
    const auto& p = pos[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      return "sample " + std::to_string(i) + " is not a finite position";
    }
    // Backwards is a respawn at a checkpoint; forwards the car must drive.
    if (i > 0 && p.x - pos[i - 1].x > level.maxStepForward) {
      return "sample " + std::to_string(i) + " moves " + number(p.x - pos[i - 1].x) +
             " units forward in one step, the car drives at most " + number(level.maxStepForward);
    }
    furthest = std::max(furthest, static_cast<double>(p.x));
  }
  // The furthest sample decides, not the last one, so a run may end behind the finish line it has
  // reached.
  if (furthest < level.finishX - kFinishTolerance) return "run never reaches the finish";
  const std::int64_t most = maxPointsFor(level, samples);
  if (points > most) {
    return std::to_string(points) + " points, a run of this length can score at most " + std::to_string(most);
  }
  return {};
}

}  // namespace wompel::server
