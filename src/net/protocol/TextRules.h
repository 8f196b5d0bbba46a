#pragma once
// The text rules the game and the score server share, in one place so the two
// sides derive identical wire texts and ranking keys and never disagree about
// which name is valid: the game checks a typed name with these rules before it
// sends it, the server checks what arrives with the same ones.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// ---- names ----
namespace wompel::names {

// The most characters the server keeps of a name (the suffix comes on top).
inline constexpr std::size_t kMaxSentCharacters = 32;
// The name the challenge bots race under ("Wompel-Bot#0001" and so on).
inline constexpr std::string_view kBotName = "Wompel-Bot";

// The typed name as the registration and the rename carry it: zero-width
// spaces (U+200B) dropped, then umlauts written out and plain spaces dropped
// ("Jörg Maß" -> "JoergMass").
std::string sentForm(std::string_view typed);

enum class Verdict {
  Fine,
  Empty,
  TooLong,       // more than kMaxSentCharacters characters
  BadCharacter,  // "#", control, format, private-use, unassigned, surrogate,
                 // line or paragraph separator, or bytes that are not UTF-8
  Emoji,         // the game's font has no pictures for them (empty boxes)
  Reserved,      // the challenge bots' name
};

// The rule for a name in its sent form.
Verdict judgeSentName(std::string_view sent);

// A character no stored text may hold, for the reasons BadCharacter lists
// ("#" aside); `codepoint` is -1 for a byte that is not UTF-8.
bool isHiddenOrBroken(int codepoint);
// True when keep(codepoint) holds for every character; a byte that is not
// UTF-8 comes as -1.
bool allCharacters(std::string_view text, bool (*keep)(int codepoint));
// An emoji: pictographs (beyond Latin-1, so © and ® stay), flags, skin tones
// and the marks that turn text into emoji (U+FE0F, the keycap U+20E3).
bool isEmoji(int codepoint);
// The name the challenge bots race under, in any case and with any spacing
// ("wompel - BOT"): it would look exactly like them on the board.
bool isBotName(std::string_view name);

// A name in its sent form that the server stores: judgeSentName finds it Fine.
bool isValidName(std::string_view sent);
// A full nickname or ranking key as sent in lookups: valid UTF-8 up to
// kMaxNicknameBytes, none of the characters refused in names except "#".
inline constexpr std::size_t kMaxNicknameBytes = 160;
bool isValidNickname(std::string_view nickname);
// A level identifier: letters, digits, marks, "_", "." and "-", up to kMaxLevelBytes.
inline constexpr std::size_t kMaxLevelBytes = 64;
bool isValidLevel(std::string_view level);

// ---- the login panel's typed names and the blocklist ----
// Typed names longer than this are refused (the text field stops typing at
// this length); the sent form has its own limit, kMaxSentCharacters.
inline constexpr std::size_t kMaxTypedCharacters = 20;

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

}  // namespace wompel::names
