/*
 * Keeps integer and text settings in two maps and converts them to and from a JSON document with
 * one object for each. Reading an absent key gives 0 or an empty string and does not create it, so
 * hasKey() is needed to tell a stored default from a missing entry. fromJson fills a new store and
 * returns it only once the whole document has passed, so a failed read yields no partial result.
 */
#include "platform/MemorySettingsStore.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace wompel {

using nlohmann::json;

int32_t MemorySettingsStore::getInt(const std::string& key) const {
  auto it = ints_.find(key);
  return it == ints_.end() ? 0 : it->second;
}

void MemorySettingsStore::setInt(const std::string& key, int32_t value) { ints_[key] = value; }

std::string MemorySettingsStore::getString(const std::string& key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? std::string() : it->second;
}

void MemorySettingsStore::setString(const std::string& key, const std::string& value) {
  texts_[key] = value;
}

bool MemorySettingsStore::hasKey(const std::string& key) const {
  return ints_.count(key) != 0 || texts_.count(key) != 0;
}

void MemorySettingsStore::deleteAll() {
  ints_.clear();
  texts_.clear();
}

// An indent of -1 makes dump() write everything on one line.
std::string MemorySettingsStore::toJson() const { return toJson(-1); }

std::string MemorySettingsStore::toJson(int indent) const {
  // json objects are ordered maps, so the members come out sorted by key.
  json doc = {{"ints", json::object()}, {"texts", json::object()}};
  for (const auto& [key, value] : ints_) doc["ints"][key] = value;
  for (const auto& [key, value] : texts_) doc["texts"][key] = value;
  // Keys and texts can hold any bytes; invalid UTF-8 is written as U+FFFD
  // rather than failing the whole document.
  return doc.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::optional<MemorySettingsStore> MemorySettingsStore::fromJson(const std::string& text,
                                                                 std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<MemorySettingsStore> {
    // The caller may pass null for error; on success *error is left untouched.
    if (error) *error = why;
    return std::nullopt;
  };
  // With exceptions off, a syntax error comes back as a discarded value, tested next.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return fail("not valid JSON");
  if (!doc.is_object()) return fail("not a JSON object");
  MemorySettingsStore store;
  for (const auto& [member, entries] : doc.items()) {
    if (member != "ints" && member != "texts") return fail("unknown member \"" + member + "\"");
    if (!entries.is_object()) return fail("\"" + member + "\" is not an object");
  }
  // Either member may be missing; its map then stays empty.
  if (auto ints = doc.find("ints"); ints != doc.end()) {
    for (const auto& [key, value] : ints->items()) {
      bool fits = false;
      // The parser stores non-negative integers as unsigned, so they are compared as uint64_t:
      // 18446744073709551615 read as int64_t would turn into -1 and pass. Numbers with a fraction
      // or exponent, even 3.0, match neither branch and are refused.
      if (value.is_number_unsigned()) {
        fits = value.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()};
      } else if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        fits = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
      }
      if (!fits) return fail("integer \"" + key + "\" is not a 32-bit integer");
      store.ints_[key] = static_cast<int32_t>(value.get<int64_t>());
    }
  }
  if (auto texts = doc.find("texts"); texts != doc.end()) {
    for (const auto& [key, value] : texts->items()) {
      if (!value.is_string()) return fail("text \"" + key + "\" is not a string");
      store.texts_[key] = value.get<std::string>();
    }
  }
  return store;
}

}  // namespace wompel
