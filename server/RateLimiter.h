#pragma once
// Token bucket per client: `rate` requests per second sustained, bursts of
// `burst`. IPv6 clients are counted per /64, the block one subscriber gets,
// so changing addresses within it buys nothing.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wompel::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // rate <= 0 switches the limit off.
  RateLimiter(double rate, double burst, std::size_t pruneAbove = 50000);

  bool allow(std::string_view address, Clock::time_point now = Clock::now());
  std::size_t trackedClients();

  // The bucket an address counts against: IPv4 (also IPv4-mapped) as is,
  // IPv6 by its first 64 bits.
  static std::string clientKey(std::string_view address);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  void prune(Clock::time_point now);

  double rate_, burst_;
  std::size_t pruneAbove_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point lastPrune_{};
};

}  // namespace wompel::server
