/*
 * Holds the fixed table of sellable parts and the text rules for identifiers and the bought list.
 * Lookups point into that table, so their results stay valid for the whole run. Apart from
 * findItem's exact match, text is compared after lowerAscii, and membership in the bought list is
 * a substring search. Nothing here keeps state or touches the settings store.
 */
#include "workshop/WorkshopCatalogue.h"

#include <algorithm>
#include <array>

#include "data/SettingsKeys.h"
#include "net/protocol/GhostText.h"

namespace wompel::workshop {

namespace {

// The order is a contract: WorkshopManager takes an entry's position minus one as the index of its
// price, so greenSpoiler at position 3 uses price slot 2.
constexpr std::array<Item, 12> kItems{{
    {"smallWheel", Category::Wheels, 0, ""},
    {"goldenWheel", Category::Wheels, 1, "Racing Reifen"},
    {"monsterWheel", Category::Wheels, 2, "Monster Wheels"},
    {"greenSpoiler", Category::Spoiler, 1, "Wompel Heckspoiler"},
    {"greySpoiler", Category::Spoiler, 2, "Racing Heckspoiler"},
    {"goldenSpoiler", Category::Spoiler, 3, "Deluxe Heckspoiler"},
    {"greenExhaust", Category::Exhaust, 1, "Wompel Auspuff"},
    {"greyExhaust", Category::Exhaust, 2, "Racing Auspuff"},
    {"goldenExhaust", Category::Exhaust, 3, "Deluxe Auspuff"},
    {"lightningSkin", Category::Skin, 1, "Blitz Aufkleber"},
    {"flameSkin", Category::Skin, 2, "Flammen Tattoo"},
    {"racingSkin", Category::Skin, 3, "Rennstreifen"},
}};

bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

const char* storedKey(Category c) {
  switch (c) {
    case Category::Wheels: return keys::CurrentWheels;
    case Category::Spoiler: return keys::CurrentSpoiler;
    case Category::Exhaust: return keys::CurrentExhaust;
    case Category::Skin: return keys::CurrentSkin;
  }
  return keys::CurrentWheels;
}

// The ghost text shares the ranges: a run is checked against them on the server.
int32_t maxIndex(Category c) { return c == Category::Wheels ? kMaxWheelsIndex : kMaxPartIndex; }

std::span<const Item> catalogue() { return kItems; }

const Item* findItem(std::string_view identifier) {
  for (const Item& item : kItems) {
    if (item.identifier == identifier) return &item;
  }
  return nullptr;
}

// "goldenWheel" becomes "goldenwheel", meets "wheel" first and then "golden", which gives Wheels
// 1.
std::optional<IdentifierWords> readIdentifierWords(std::string_view identifier) {
  const std::string id = lowerAscii(identifier);
  auto pick = [&](Category c, std::initializer_list<std::pair<std::string_view, int32_t>> words)
      -> std::optional<IdentifierWords> {
    for (auto [word, index] : words) {
      if (has(id, word)) return IdentifierWords{c, index};
    }
    return std::nullopt;
  };
  if (has(id, "wheel")) return pick(Category::Wheels, {{"small", 0}, {"golden", 1}, {"monster", 2}});
  if (has(id, "spoiler")) return pick(Category::Spoiler, {{"green", 1}, {"grey", 2}, {"golden", 3}});
  if (has(id, "exhaust")) return pick(Category::Exhaust, {{"green", 1}, {"grey", 2}, {"golden", 3}});
  if (has(id, "skin")) return pick(Category::Skin, {{"lightning", 1}, {"flame", 2}, {"racing", 3}});
  return std::nullopt;
}

// Only A to Z change, so the length stays the same and the UTF-8 bytes of umlauts pass through
// untouched.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

bool boughtListContains(std::string_view list, std::string_view name) {
  return has(lowerAscii(list), lowerAscii(name));
}

std::string boughtListWith(std::string list, std::string_view name) {
  if (!boughtListContains(list, name)) list += name;
  return list;
}

BoughtListReading readBoughtList(std::string_view list, std::span<const std::string> knownNames) {
  BoughtListReading r;
  const std::string text = lowerAscii(list);
  std::vector<std::string> known, shownAs;
  for (const std::string& n : knownNames) {
    // An empty name would match everywhere with length 0, and the scan below would never advance.
    if (n.empty()) continue;
    known.push_back(lowerAscii(n));
    shownAs.push_back(n);
  }
  // Longest first, so a name inside a longer one does not cut the longer one.
  std::vector<std::size_t> order(known.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted rather than names, because known and shownAs must keep matching positions.
  std::sort(order.begin(), order.end(), [&](auto a, auto b) { return known[a].size() > known[b].size(); });
  std::size_t at = 0;
  // "Racing ReifenxRacing Reifen" gives one name, the same name once in doubled, and 1 unknown
  // byte.
  while (at < text.size()) {
    bool matched = false;
    for (std::size_t i : order) {
      // compare clips at the end of the text, so a name cut off at the tail does not match.
      if (text.compare(at, known[i].size(), known[i]) != 0) continue;
      const std::string& shown = shownAs[i];
      if (std::find(r.names.begin(), r.names.end(), shown) == r.names.end()) {
        r.names.push_back(shown);
      } else if (std::find(r.doubled.begin(), r.doubled.end(), shown) == r.doubled.end()) {
        r.doubled.push_back(shown);
      }
      at += known[i].size();
      matched = true;
      break;
    }
    if (!matched) {
      ++r.unknownBytes;
      ++at;
    }
  }
  return r;
}

}  // namespace wompel::workshop
