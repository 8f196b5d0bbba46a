#pragma once
// Shared by the benchmark programs, so none of them can rot unseen.
//
// - A benchmark whose scenario breaks (a bot that no longer finishes, a scene
//   that does not load) calls state.SkipWithError(why) and returns at once.
// - WOMPEL_BENCHMARK_MAIN() replaces BENCHMARK_MAIN(): the program exits with 1
//   and names the failed benchmarks when any reported an error.
// - WOMPEL_BENCH_SMOKE=1 (./test runs every program so): benchmarks with a fixed
//   iteration count run iterations(n) = 1, and scenarios shrink where they look
//   at smoke(); the figures then mean nothing, only that the scenario still works.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace wompel::bench {

inline bool smoke() {
  static const bool on = [] {
    const char* v = std::getenv("WOMPEL_BENCH_SMOKE");
    return v && *v && std::string(v) != "0";
  }();
  return on;
}

inline int iterations(int full) { return smoke() ? 1 : full; }

class ErrorCountingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) failed.push_back(r.benchmark_name() + ": " + r.error_message);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::vector<std::string> failed;
};

inline int runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  ErrorCountingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::string& f : reporter.failed) std::fprintf(stderr, "benchmark failed: %s\n", f.c_str());
  return reporter.failed.empty() ? 0 : 1;
}

}  // namespace wompel::bench

#define WOMPEL_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return wompel::bench::runBenchmarks(argc, argv); }
