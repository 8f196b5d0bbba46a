#pragma once
// The score server's re-run of uploaded races (server/RunVerifier.h) on the
// game's own engine and level scenes: a pool of worker threads, as many as
// the machine has cores unless told otherwise, each re-run on a fresh
// headless engine. Linked by wompelcar-server and by the game for its
// embedded server.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/RunVerifier.h"

namespace wompel {

// One re-run on the calling thread: refused with the reason, verified, or
// unverified (a challenge race).
server::RunVerdict verifyRun(const std::string& assetDir, const std::string& scene, std::string_view ghost,
                             std::string_view inputs, std::int64_t points);

class EngineRunVerifier final : public server::RunVerifier {
public:
  // `assetDir`: the game's assets (scenes, prefabs, sprites); `workers` 0:
  // one per core. Beyond `maxWaiting` queued re-runs (0: two per worker) a
  // further one is answered busy at once, so uploads cannot pile up.
  explicit EngineRunVerifier(std::string assetDir, unsigned workers = 0, size_t maxWaiting = 0);
  ~EngineRunVerifier() override;  // finishes the re-runs already queued

  server::RunVerdict verify(const server::LevelFacts& level, std::string_view ghost, std::string_view inputs,
                            std::int64_t points) override;
  unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

private:
  void work();

  std::string assetDir_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  size_t maxWaiting_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace wompel
