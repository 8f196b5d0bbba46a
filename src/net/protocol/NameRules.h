#pragma once
// What a player's name may be, judged in the form the server receives it.
// The game checks a typed name with these rules before it sends it and the
// server checks what arrives with the same ones, so the two never disagree:
// a name the game lets through is never refused for its form, and no client
// gets a name stored that the game would have refused.

#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace wompel::names
