#pragma once
// The public pages and their JSON are the same for everybody, so each is
// rendered once per change of what it shows and then served from memory,
// its gzip form made once beside it. An entry is current while the stamp it
// was rendered at is the service's current one (every write moves it on);
// where other servers write to the same database, also for one second only.
// Bounded by entries and bytes; the least recently used entry goes first.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wompel::server {

struct CachedReply {
  int status = 200;
  std::string type;
  std::string body;
  std::string gzipped;  // empty: not worth it, send the body
  std::uint64_t stamp = 0;
  std::chrono::steady_clock::time_point madeAt;
};

class PublicCache {
 public:
  using Clock = std::chrono::steady_clock;
  // Replies this small are sent as they are: gzip saves less than its header costs.
  static constexpr std::size_t kGzipFrom = 512;

  PublicCache(std::size_t maxEntries, std::size_t maxBytes, bool expireAfterASecond);

  // The entry for `key` if it was rendered at `stamp` (and is young enough).
  std::shared_ptr<const CachedReply> find(std::string_view key, std::uint64_t stamp) const;
  // Keeps a rendered reply (a larger one than the byte bound allows is only returned).
  std::shared_ptr<const CachedReply> put(std::string key, std::uint64_t stamp, int status, std::string type,
                                         std::string body);

  std::size_t entries() const;
  std::size_t bytes() const;

 private:
  struct Slot {
    std::shared_ptr<const CachedReply> reply;
    std::list<std::string>::iterator use;
  };
  bool current(const CachedReply& r, std::uint64_t stamp) const;

  const std::size_t maxEntries_, maxBytes_;
  const bool expireAfterASecond_;
  mutable std::mutex mutex_;
  mutable std::list<std::string> uses_;  // most recent first
  std::unordered_map<std::string, Slot> slots_;
  std::size_t bytes_ = 0;
};

}  // namespace wompel::server
