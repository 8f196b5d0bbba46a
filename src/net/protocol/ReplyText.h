#pragma once
// Cleaning of the score server's text replies before they are used.
#include <string>
#include <string_view>

#include "net/protocol/Records.h"
#include "net/protocol/Result.h"

namespace wompel {

// Create-user reply (plain text): every format character (Unicode general
// category Cf, e.g. U+200B) removed. Bytes that are not valid UTF-8 pass through.
std::string nicknameFromCreateUserReply(std::string_view reply);

// Change-name reply ({"nickname":"..."}): deletes, in this order, every
// `\u200b` (the six characters of the JSON escape), every `{"nickname":"`
// and every `"}`.
std::string nicknameFromChangeUsernameReply(std::string_view reply);

// Highscore post replies: every `\u200b` (six characters) deleted.
std::string cleanHighscorePostReply(std::string_view reply);
// The cleaned reply read as a Highscore.
Result<Highscore> readHighscorePostReply(std::string_view reply);

}  // namespace wompel
