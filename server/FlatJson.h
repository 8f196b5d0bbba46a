#pragma once
// Reader for the request bodies: one JSON object whose members are texts,
// numbers, booleans or null. A general JSON parser spends most of a 4 MiB
// ghost upload building the text one character at a time, and builds a tree
// for nested members that no route reads; this copies runs and only checks
// nested members, so a hostile body costs no more memory than its own size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wompel::server {

struct FlatValue {
  // Nested: an array or an object; checked, but its content is not kept.
  enum class Kind { Text, Integer, OtherNumber, Bool, Null, Nested };
  Kind kind = Kind::Null;
  std::string text;  // Text: the decoded UTF-8
  std::int64_t integer = 0;
  bool boolean = false;
};

using FlatObject = std::unordered_map<std::string, FlatValue>;

// Invalid: not JSON, not an object, invalid UTF-8, lone surrogates, raw
// control characters in texts, trailing data. TooComplex: valid so far, but
// nested deeper than kMaxFlatDepth or more than kMaxFlatMembers members.
// A repeated member keeps its last value.
enum class FlatResult { Ok, Invalid, TooComplex };

inline constexpr int kMaxFlatDepth = 32;
inline constexpr std::size_t kMaxFlatMembers = 64;

FlatResult parseFlatObject(std::string_view text, FlatObject& out);

}  // namespace wompel::server
