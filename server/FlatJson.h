#pragma once
// Reader for the request bodies: one JSON object whose members are texts,
// numbers, booleans or null. A general JSON parser spends most of a 4 MiB
// ghost upload building the text one character at a time; this copies runs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wompel::server {

struct FlatValue {
  enum class Kind { Text, Integer, OtherNumber, Bool, Null };
  Kind kind = Kind::Null;
  std::string text;  // Text: the decoded UTF-8
  std::int64_t integer = 0;
  bool boolean = false;
};

using FlatObject = std::unordered_map<std::string, FlatValue>;

enum class FlatResult { Ok, Invalid, Nested };

// Invalid: not JSON, not an object, invalid UTF-8, lone surrogates, raw
// control characters in texts, trailing data. Nested: valid so far but a
// member holds an array or object (the caller may fall back to a full parser).
// A repeated member keeps its last value.
FlatResult parseFlatObject(std::string_view text, FlatObject& out);

}  // namespace wompel::server
