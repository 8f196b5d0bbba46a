/*
 * Prepares and judges player names one code point at a time, using utf8proc's Unicode tables. A
 * typed name is first brought into the form that is sent; the verdict is then reached on that
 * form, with the comparison against the reserved name coming last and ignoring case and spaces.
 */
#include "net/protocol/NameRules.h"

#include <utf8proc.h>

#include "net/protocol/TextRules.h"

namespace wompel::names {

namespace {

const std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// Calls fn(codepoint) for each character while it returns true; a byte that
// is not UTF-8 comes as -1. False when fn stopped early.
template <class Fn>
bool everyCharacter(std::string_view text, Fn&& fn) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    // Stepping over one byte after a decoding error keeps the loop moving and lets decoding resume
    // at the next valid character.
    if (n <= 0) {
      n = 1;
      cp = -1;
    }
    if (!fn(static_cast<int>(cp))) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

bool isSpace(int cp) {
  // The tab to carriage return range and 0x85 are control characters in Unicode, so the category
  // test below would miss them.
  if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
  if (cp < 0) return false;
  const auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

// Lower case, every space gone.
std::string foldedWithoutSpaces(std::string_view text) {
  std::string folded;
  everyCharacter(text, [&](int cp) {
    if (cp < 0 || isSpace(cp)) return true;
    utf8proc_uint8_t buf[4];
    const auto n = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    folded.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    return true;
  });
  return folded;
}

}  // namespace

bool allCharacters(std::string_view text, bool (*keep)(int codepoint)) { return everyCharacter(text, keep); }

std::string sentForm(std::string_view typed) {
  std::string s(typed);
  // The search resumes at the erase position because the next zero width space may have moved
  // there.
  for (std::size_t at = s.find(kZeroWidthSpace); at != std::string::npos; at = s.find(kZeroWidthSpace, at)) {
    s.erase(at, kZeroWidthSpace.size());
  }
  return replaceUmlaute(s);
}

bool isHiddenOrBroken(int cp) {
  if (cp < 0) return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

bool isEmoji(int cp) {
  // This also turns away -1 for a broken byte before the property lookup.
  if (cp <= 0xFF) return false;
  if (cp == 0xFE0F || cp == 0x20E3) return true;
  switch (utf8proc_get_property(cp)->boundclass) {
    case UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC:
    case UTF8PROC_BOUNDCLASS_E_ZWG:
    case UTF8PROC_BOUNDCLASS_E_BASE:
    case UTF8PROC_BOUNDCLASS_E_BASE_GAZ:
    case UTF8PROC_BOUNDCLASS_E_MODIFIER:
    case UTF8PROC_BOUNDCLASS_GLUE_AFTER_ZWJ:
    case UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR:
      return true;
    default:
      // Newer tables fold the skin tones into the extending marks.
      return cp >= 0x1F3FB && cp <= 0x1F3FF;
  }
}

bool isBotName(std::string_view name) {
  static const std::string bot = foldedWithoutSpaces(kBotName);
  return foldedWithoutSpaces(name) == bot;
}

Verdict judgeSentName(std::string_view sent) {
  if (sent.empty()) return Verdict::Empty;
  std::size_t count = 0;
  Verdict verdict = Verdict::Fine;
  everyCharacter(sent, [&](int cp) {
    // A bad character ends the scan, as nothing can outrank it. The zero width joiner is a format
    // character, so an emoji sequence joined by it is reported as BadCharacter, not Emoji.
    if (cp == '#' || isHiddenOrBroken(cp)) {
      verdict = Verdict::BadCharacter;
      return false;
    }
    // The scan goes on after an emoji, since a later '#' or an excessive length takes precedence.
    if (isEmoji(cp) && verdict == Verdict::Fine) verdict = Verdict::Emoji;
    ++count;
    return true;
  });
  if (verdict == Verdict::BadCharacter) return verdict;
  // The count is in code points, not bytes: "ß" adds one although it takes two bytes.
  if (count > kMaxSentCharacters) return Verdict::TooLong;
  if (verdict != Verdict::Fine) return verdict;
  return isBotName(sent) ? Verdict::Reserved : Verdict::Fine;
}

}  // namespace wompel::names
