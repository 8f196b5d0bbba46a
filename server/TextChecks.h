#pragma once
// What the server accepts as a typed name, a full nickname and a level
// identifier. Texts are stored and echoed back, so anything a client could
// not show or send back unchanged is refused up front.

#include <string_view>

namespace wompel::server {

inline constexpr std::size_t kMaxNicknameBytes = 160;
inline constexpr std::size_t kMaxLevelBytes = 64;

// A name the game could have sent: the shared rule of net/protocol/NameRules.h
// (up to 32 characters, nothing hidden or broken, no "#", no emoji, not the
// bots' name).
bool isValidName(std::string_view name);
// A full nickname or ranking key as sent in lookups: valid UTF-8 up to
// kMaxNicknameBytes, none of the characters refused in names except "#".
bool isValidNickname(std::string_view nickname);
// Letters, digits, marks, "_", "." and "-", up to kMaxLevelBytes.
bool isValidLevel(std::string_view level);

}  // namespace wompel::server
