/*
 * Decides for each client whether one more request may pass, from a table of token buckets keyed
 * by clientKey(). allow() refills a bucket when its client comes back, so no timer runs. One mutex
 * guards the table, and prune() relies on allow() already holding it.
 */
#include "server/RateLimiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace wompel::server {

// A request costs one whole token, so a bucket capped below 1 could never let one through.
RateLimiter::RateLimiter(double rate, double burst, std::size_t pruneAbove)
    : rate_(rate), burst_(burst < 1 ? 1 : burst), pruneAbove_(pruneAbove) {}

std::string RateLimiter::clientKey(std::string_view address) {
  const std::string text(address);
  in6_addr v6{};
  if (text.find(':') == std::string::npos || inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(v6.s6_addr, kMapped, sizeof kMapped) == 0) {
    char v4[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, v6.s6_addr + 12, v4, sizeof v4) ? std::string(v4) : text;
  }
  std::memset(v6.s6_addr + 8, 0, 8);
  char prefix[INET6_ADDRSTRLEN];
  return inet_ntop(AF_INET6, &v6, prefix, sizeof prefix) ? std::string(prefix) + "/64" : text;
}

bool RateLimiter::allow(std::string_view address, Clock::time_point now) {
  if (rate_ <= 0) return true;
  const std::string key = clientKey(address);
  std::lock_guard lock(mutex_);
  // At most once a second, so a flood of new addresses cannot make every
  // request walk the whole table.
  if (buckets_.size() > pruneAbove_ && now - lastPrune_ >= std::chrono::seconds(1)) prune(now);
  // Must follow the prune, which would erase this full new bucket and leave `b` dangling.
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    const double elapsed = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, elapsed) * rate_);
    b.last = now;
  }
  // A refusal takes nothing: at rate 2, 0.4 tokens grow to 1.4 in half a second, and the next
  // request leaves 0.4.
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

std::size_t RateLimiter::trackedClients() {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

// Drops clients whose bucket has refilled: they would start full anyway.
void RateLimiter::prune(Clock::time_point now) {
  lastPrune_ = now;
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const double elapsed = std::chrono::duration<double>(now - it->second.last).count();
    it = (it->second.tokens + elapsed * rate_ >= burst_) ? buckets_.erase(it) : std::next(it);
  }
}

}  // namespace wompel::server
