#pragma once
// The name rules of the login panel: how the blocklist resource is read and
// how a typed name is normalised before it is compared with it. What the
// server takes as a name is shared with it (net/protocol/NameRules.h).
#include <string>
#include <string_view>
#include <vector>

namespace wompel::nickname {

// Typed names longer than this are refused (the text field stops typing at
// this length); the sent form has its own limit, names::kMaxSentCharacters.
inline constexpr std::size_t kMaxCharacters = 20;

// Unicode lower case of every character (invalid UTF-8 bytes pass unchanged).
std::string toLower(std::string_view text);
// Whitespace (ASCII and Unicode spaces) removed at both ends.
std::string trim(std::string_view text);
// Every zero-width space (U+200B) removed.
std::string withoutZeroWidthSpaces(std::string_view text);

// The blocklist: every "\r" and every space deleted, the whole text trimmed and
// lower-cased, then split at "\n" (empty lines give empty entries).
std::vector<std::string> parseBlacklist(std::string_view text);

// The copy of a typed name that is tested: lower case, line breaks deleted,
// trimmed, zero-width spaces deleted.
std::string normalised(std::string_view typed);

}  // namespace wompel::nickname
