// What storing a finished run costs the frame: the race's two posts (level
// score and highscore, each with a ghost text of the brewery's size) go into
// the send queue in the data folder. BM_RunHandedToTheWriter is the frame's
// share now (the hand-over); BM_RunWaitedForOnTheFrame waits for each save as
// the frame did when it wrote and synced the file itself: the reference of the
// same run, on the same disk.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "BenchSupport.h"
#include "net/SendQueue.h"

namespace wompel {
namespace {

// About the size of a brewery ghost as posted (417 KB).
std::string ghostText() {
  std::string text;
  for (int i = 0; text.size() < 417'000; ++i) text += std::to_string(i * 7 % 1000) + "." + std::to_string(i % 97) + ",";
  return text;
}

void storeRuns(benchmark::State& state, bool waitForEachSave) {
  const auto dir = std::filesystem::temp_directory_path() / ("wompel-bench-queue-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string ghost = ghostText();
  std::string failure;  // reported after the loop: SkipWithError inside it would meet PauseTiming
  {
    SendQueue queue(dir / SendQueue::kFileName, [&](const std::string& line) { failure = line; });
    for (auto _ : state) {
      const auto level = queue.add({QueuedWrite::Kind::LevelScore, "Bench#0001", 420, "Brauerei1", ghost});
      if (waitForEachSave) queue.waitUntilSaved();
      const auto best = queue.add({QueuedWrite::Kind::Highscore, "Bench#0001", 420, "Brauerei1", ghost});
      if (waitForEachSave) queue.waitUntilSaved();
      state.PauseTiming();
      queue.waitUntilSaved();
      queue.remove(level);
      queue.remove(best);
      queue.waitUntilSaved();
      state.ResumeTiming();
    }
  }
  std::filesystem::remove_all(dir);
  if (!failure.empty()) state.SkipWithError(failure.c_str());
}

void BM_RunHandedToTheWriter(benchmark::State& state) { storeRuns(state, false); }
void BM_RunWaitedForOnTheFrame(benchmark::State& state) { storeRuns(state, true); }

BENCHMARK(BM_RunHandedToTheWriter)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(40));
BENCHMARK(BM_RunWaitedForOnTheFrame)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(40));

}  // namespace
}  // namespace wompel

WOMPEL_BENCHMARK_MAIN()
