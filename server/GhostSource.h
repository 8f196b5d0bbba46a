#pragma once
// Where a challenge opponent comes from. The service asks its sources in
// order and takes the first run offered, so a source of bot runs can be added
// behind the stored runs to give every level an opponent.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace wompel::server {

class ScoreStore;

struct GhostRun {
  std::string nickname;
  std::int64_t points = 0;
  std::string ghost;  // the ghost text exactly as it was uploaded
};

class GhostSource {
 public:
  virtual ~GhostSource() = default;
  virtual std::optional<GhostRun> ghostFor(std::string_view level) = 0;
};

// Picks one of the `poolSize` best stored runs of the level at random, so
// challengers do not all meet the same opponent.
class BestRunsGhostSource final : public GhostSource {
 public:
  BestRunsGhostSource(std::shared_ptr<ScoreStore> store, int poolSize = 5);
  std::optional<GhostRun> ghostFor(std::string_view level) override;

 private:
  std::shared_ptr<ScoreStore> store_;
  int poolSize_;
  std::mutex rngMutex_;
  std::mt19937_64 rng_;
};

}  // namespace wompel::server
