/*
 * Keeps one process-wide, mutex-guarded table that gives each distinct name the next free number
 * and only ever grows, so ids and returned references stay valid.
 */
#include "platform/Tags.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace wompel::tags {

namespace {
struct Table {
  std::mutex lock;
  std::deque<std::string> names{"Untagged"};  // a deque: names never move
  // Keys are views into the strings in names, so names must be declared, and thus built, first.
  std::unordered_map<std::string_view, uint32_t> ids{{names.front(), 0}};
};

Table& table() {
  static Table t;
  return t;
}
}  // namespace

TagId intern(std::string_view name) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  if (auto it = t.ids.find(name); it != t.ids.end()) return {it->second};
  const auto id = static_cast<uint32_t>(t.names.size());
  t.names.emplace_back(name);
  // Keyed by the stored copy, since the caller's text may not outlive the call.
  t.ids.emplace(t.names.back(), id);
  return {id};
}

std::optional<TagId> find(std::string_view name) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  if (auto it = t.ids.find(name); it != t.ids.end()) return TagId{it->second};
  return std::nullopt;
}

const std::string& name(TagId id) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  // An id that was never handed out reads as "Untagged".
  return id.value < t.names.size() ? t.names[id.value] : t.names.front();
}

}  // namespace wompel::tags
