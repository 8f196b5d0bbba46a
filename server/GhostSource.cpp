#include "server/GhostSource.h"

#include "server/ScoreStore.h"

namespace wompel::server {

BestRunsGhostSource::BestRunsGhostSource(std::shared_ptr<ScoreStore> store, int poolSize)
    : store_(std::move(store)), poolSize_(poolSize < 1 ? 1 : poolSize), rng_(std::random_device{}()) {}

std::optional<GhostRun> BestRunsGhostSource::ghostFor(std::string_view level) {
  const auto runs = store_->bestRuns(level, poolSize_);
  if (runs.empty()) return std::nullopt;
  std::size_t pick = 0;
  {
    std::lock_guard lock(rngMutex_);
    pick = std::uniform_int_distribution<std::size_t>(0, runs.size() - 1)(rng_);
  }
  const auto& run = runs[pick];
  auto ghost = store_->ghostOf(run.playerId, level);
  if (!ghost) return std::nullopt;  // replaced or removed in between
  return GhostRun{run.nickname, run.points, std::move(*ghost)};
}

}  // namespace wompel::server
