#pragma once
// Text rules shared by the game's request builders and the score server, so
// both sides derive identical wire texts and ranking keys.

#include <optional>
#include <string>
#include <string_view>

namespace wompel {

// German umlauts and "ß" spelled out in ASCII, plain spaces (U+0020) dropped.
// Every other byte passes unchanged, including other whitespace.
std::string replaceUmlaute(std::string_view text);

// The key the ranking request sends for a full nickname ("name#suffix").
// Anything after a second "#" is dropped; if the name holds characters other
// than word characters and ".", each becomes "#" and the separator before the
// suffix is lost ("a-b#12" -> "a#b12"). nullopt when the text has no "#".
std::optional<std::string> rankingKey(std::string_view fullNickname);

// A nickname as screens show it (race names, the ghost's label, the board):
// the part before the first "#", without control characters or broken UTF-8,
// at most 24 characters and then an ellipsis.
std::string nicknameForScreen(std::string_view fullNickname);

}  // namespace wompel
