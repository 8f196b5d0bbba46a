#pragma once
// What the workshop sells: the four categories with their stored keys and
// index ranges, the item identifiers the item buttons pass, the names of the
// priced items, and the bought list (item names joined with no separator,
// membership by case-insensitive substring).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wompel::workshop {

enum class Category { Wheels, Spoiler, Exhaust, Skin };

// The stored key of a category's equipped index.
const char* storedKey(Category c);
// Highest valid index: wheels 2, the others 3 (0 is the bare car).
int32_t maxIndex(Category c);
inline bool validIndex(Category c, int32_t index) { return index >= 0 && index <= maxIndex(c); }

// One sellable entry. `name` is empty for the standard wheels, whose shown
// name is the scene's (it is their button's name).
struct Item {
  std::string_view identifier;
  Category category;
  int32_t index;
  std::string_view name;
};

// The twelve entries: the standard wheels, then the eleven priced items in the
// order of their price fields.
std::span<const Item> catalogue();
// Exact, case-sensitive lookup of an item button's identifier.
const Item* findItem(std::string_view identifier);

// An identifier read by its lower-cased words (category first, first match
// wins), as the preview and the sound choice read it: "wheel" with small /
// golden / monster, "spoiler" or "exhaust" with green / grey / golden, "skin"
// with lightning / flame / racing. Nothing for a category word without one of
// its variant words, or for no category word.
struct IdentifierWords {
  Category category;
  int32_t index;
};
std::optional<IdentifierWords> readIdentifierWords(std::string_view identifier);

std::string lowerAscii(std::string_view text);

// The bought list holds `name` (case-insensitive, anywhere in the text).
bool boughtListContains(std::string_view list, std::string_view name);
// The list with `name` appended in its own case, unless it is already there.
std::string boughtListWith(std::string list, std::string_view name);

// What a stored bought list holds, read against the known item names: the
// names in order of first appearance, names that appear more than once, and
// the bytes that belong to no known name (damaged or foreign text).
struct BoughtListReading {
  std::vector<std::string> names;
  std::vector<std::string> doubled;
  std::size_t unknownBytes = 0;
  bool clean() const { return doubled.empty() && unknownBytes == 0; }
};
BoughtListReading readBoughtList(std::string_view list, std::span<const std::string> knownNames);

}  // namespace wompel::workshop
