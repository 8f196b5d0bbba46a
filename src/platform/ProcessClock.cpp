/*
 * Measures elapsed milliseconds from the launch time in WOMPEL_LAUNCH_NS, or from static
 * initialization when that is unset or unusable.
 */
#include "platform/ProcessClock.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace wompel {

namespace {
// Set while the program loads, before main().
const auto kLoaded = std::chrono::steady_clock::now();
}  // namespace

double millisSinceProcessStart() {
  if (const char* launch = std::getenv("WOMPEL_LAUNCH_NS"); launch && *launch) {
    char* end = nullptr;
    long long ns = std::strtoll(launch, &end, 10);
    // Trailing characters, zero and negative numbers fall through to the steady clock.
    if (end && *end == '\0' && ns > 0) {
      auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count();
      // Both values count nanoseconds from the system clock's epoch; a difference of 2500000 gives
      // 2.5.
      return static_cast<double>(now - ns) / 1e6;
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kLoaded).count();
}

}  // namespace wompel
