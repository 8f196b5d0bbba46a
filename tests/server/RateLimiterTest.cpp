// The per-client token bucket, on a clock the test moves.

#include "server/RateLimiter.h"

#include <gtest/gtest.h>

namespace wompel::server {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiter, BurstThenSustainedRatePerClient) {
  RateLimiter limiter(2, 3);  // 2 per second, bursts of 3
  const auto t0 = RateLimiter::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("203.0.113.7", t0));
  EXPECT_FALSE(limiter.allow("203.0.113.7", t0));
  EXPECT_TRUE(limiter.allow("203.0.113.8", t0));  // another client has its own bucket
  EXPECT_TRUE(limiter.allow("203.0.113.7", t0 + 500ms));
  EXPECT_FALSE(limiter.allow("203.0.113.7", t0 + 500ms));
  // A long pause refills to the burst, not beyond.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("203.0.113.7", t0 + 1h));
  EXPECT_FALSE(limiter.allow("203.0.113.7", t0 + 1h));
  RateLimiter off(0, 1);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(off.allow("203.0.113.7", t0));
}

TEST(RateLimiter, ClientsAreIPv4AddressesOrIPv6Blocks) {
  struct Case {
    const char* address;
    const char* key;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"::ffff:203.0.113.7", "203.0.113.7"},  // IPv4 on a dual-stack socket
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(RateLimiter::clientKey(c.address), c.key) << c.address;

  RateLimiter limiter(1, 1);
  const auto t0 = RateLimiter::Clock::now();
  EXPECT_TRUE(limiter.allow("2001:db8:1:2::1", t0));
  EXPECT_FALSE(limiter.allow("2001:db8:1:2::2", t0));  // same /64: same bucket
  EXPECT_TRUE(limiter.allow("2001:db8:1:3::1", t0));
}

TEST(RateLimiter, TableOfClientsStaysBounded) {
  RateLimiter limiter(10, 2, /*pruneAbove=*/100);
  const auto t0 = RateLimiter::Clock::now();
  for (int i = 0; i < 1000; ++i) {
    limiter.allow("198.51." + std::to_string(i / 250) + "." + std::to_string(i % 250), t0);
  }
  EXPECT_EQ(limiter.trackedClients(), 1000u);  // all fresh: none refilled yet, no prune within the second
  // Once their buckets have refilled, the next request past the limit drops them.
  limiter.allow("192.0.2.1", t0 + 2s);
  EXPECT_EQ(limiter.trackedClients(), 1u);
}

}  // namespace
}  // namespace wompel::server
