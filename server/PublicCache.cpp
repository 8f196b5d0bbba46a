/*
 * The map of slots, the list of keys by last use and the byte total describe the same entries, so
 * they change together under one mutex. Each slot keeps an iterator to its key in the list, which
 * spares a hit or a replacement any search there. find() does not drop a stale entry; it stays
 * until put() replaces or evicts it.
 */
#include "server/PublicCache.h"

#include "server/Gzip.h"

namespace wompel::server {

namespace {
std::size_t sizeOf(const CachedReply& r) { return r.body.size() + r.gzipped.size() + r.type.size() + 128; }
}  // namespace

PublicCache::PublicCache(std::size_t maxEntries, std::size_t maxBytes, bool expireAfterASecond)
    : maxEntries_(maxEntries), maxBytes_(maxBytes), expireAfterASecond_(expireAfterASecond) {}

bool PublicCache::current(const CachedReply& r, std::uint64_t stamp) const {
  if (r.stamp != stamp) return false;
  return !expireAfterASecond_ || Clock::now() - r.madeAt < std::chrono::seconds(1);
}

std::shared_ptr<const CachedReply> PublicCache::find(std::string_view key, std::uint64_t stamp) const {
  std::lock_guard lock(mutex_);
  const auto it = slots_.find(std::string(key));
  if (it == slots_.end() || !current(*it->second.reply, stamp)) return nullptr;
  // splice relinks the node without copying it, so the iterator stored in the slot stays valid.
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.reply;
}

std::shared_ptr<const CachedReply> PublicCache::put(std::string key, std::uint64_t stamp, int status,
                                                    std::string type, std::string body) {
  auto reply = std::make_shared<CachedReply>();
  reply->status = status;
  reply->type = std::move(type);
  reply->body = std::move(body);
  // Compressed outside the lock: a replay of some hundred KiB takes milliseconds.
  if (reply->body.size() >= kGzipFrom) {
    reply->gzipped = gzipped(reply->body);
    if (reply->gzipped.size() >= reply->body.size()) reply->gzipped.clear();
  }
  reply->stamp = stamp;
  reply->madeAt = Clock::now();
  const std::size_t size = sizeOf(*reply);
  if (size > maxBytes_ / 4) return reply;  // one reply must not push out all the others

  std::lock_guard lock(mutex_);
  // An entry under the same key leaves first, so that its size and place do not count against the
  // new one below.
  if (const auto it = slots_.find(key); it != slots_.end()) {
    bytes_ -= sizeOf(*it->second.reply);
    uses_.erase(it->second.use);
    slots_.erase(it);
  }
  // With a bound of 1000 bytes, 900 held and 200 to add, entries go from the back of the list
  // until at most 800 remain.
  while (!uses_.empty() && (slots_.size() >= maxEntries_ || bytes_ + size > maxBytes_)) {
    const auto old = slots_.find(uses_.back());
    bytes_ -= sizeOf(*old->second.reply);
    slots_.erase(old);
    uses_.pop_back();
  }
  uses_.push_front(key);
  bytes_ += size;
  // The key is moved only now, after the list has taken its copy.
  slots_.emplace(std::move(key), Slot{reply, uses_.begin()});
  return reply;
}

std::size_t PublicCache::entries() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

std::size_t PublicCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace wompel::server
