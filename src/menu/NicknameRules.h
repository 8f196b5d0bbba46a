#pragma once
// The name rules of the login panel: how the blocklist resource is read and
// how a typed name is normalised before it is compared with it.
#include <string>
#include <string_view>
#include <vector>

namespace wompel::nickname {

// Names longer than this are refused before they are sent (the server takes
// up to 32 characters; the text field stops typing at this length).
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

// Characters no name may hold: control, format (bidirectional marks and other
// invisible ones), private-use, unassigned, line and paragraph separators, "#"
// (it separates the server's suffix), and bytes that are not UTF-8.
bool hasForbiddenCharacter(std::string_view text);

}  // namespace wompel::nickname
