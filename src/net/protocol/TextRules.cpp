/*
 * Turns typed or received names and level identifiers into the forms that are sent, shown or
 * compared, and judges whether they may be used. Most functions walk the text through
 * everyCharacter, which decodes UTF-8 and reports a broken byte as -1, so each of them has to
 * decide what -1 means. A typed name goes through sentForm first and then to judgeSentName, which
 * does not transliterate anything itself. No state is kept between calls apart from the folded bot
 * name in isBotName.
 */
#include "net/protocol/TextRules.h"

#include <utf8proc.h>

namespace wompel {

namespace {

// How long a name on screen may be, in characters.
constexpr std::size_t kScreenNameLimit = 24;

// U+200B is a format character in Unicode, not a space: trim leaves it alone and judgeSentName
// refuses it, so it has to be removed explicitly.
const std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and bytes from 0xF5 up would lie beyond
  // U+10FFFF, so neither range leads a sequence.
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// Calls fn(codepoint, bytes) for each character while it returns true; a byte
// that is not UTF-8 comes alone as -1. False when fn stopped early.
template <class Fn>
bool everyCharacter(std::string_view text, Fn&& fn) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    // Stepping a single byte after an error keeps the loop moving and picks up the next good
    // character: "\xC3(" gives -1, then "(".
    if (n <= 0) {
      n = 1;
      cp = -1;
    }
    if (!fn(static_cast<int>(cp), text.substr(i, static_cast<std::size_t>(n)))) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

bool isSpace(int cp) {
  // Tab, line feed and U+0085 belong to the control category in Unicode, so the category test
  // below would miss them.
  if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
  if (cp < 0) return false;
  const auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

// `cp` must be a real code point, never the -1 of a broken byte; callers check that first. Four
// bytes hold the longest UTF-8 sequence.
void appendLower(std::string& out, int cp) {
  utf8proc_uint8_t buf[4];
  const auto n = utf8proc_encode_char(utf8proc_tolower(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// The search resumes where the erased text stood, so neighbouring matches go too. `what` must not
// be empty: it would be found again at the same place forever.
void eraseAll(std::string& s, std::string_view what) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

// Lower case, every space and every byte that is not UTF-8 gone.
std::string foldedWithoutSpaces(std::string_view text) {
  std::string folded;
  everyCharacter(text, [&](int cp, std::string_view) {
    if (cp >= 0 && !isSpace(cp)) appendLower(folded, cp);
    return true;
  });
  return folded;
}

}  // namespace

std::string nicknameForScreen(std::string_view fullNickname) {
  // Without a "#", find gives npos and substr takes the whole text.
  const std::string_view name = fullNickname.substr(0, fullNickname.find('#'));
  // Whatever came over the wire: control characters, broken UTF-8 and
  // endless names never reach the screen.
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t n = sequenceLength(c);
    // A sequence cut off by the end of the name counts as broken, which also keeps the reads of
    // name[i + k] in range.
    bool ok = n > 0 && i + n <= name.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      // Only the lead byte is dropped, so an intact character right behind it survives.
      i += 1;
      continue;
    }
    // U+0080 to U+009F are control characters too, encoded as 0xC2 and a byte below 0xA0. The
    // second byte exists, because the sequence was checked above.
    const bool control = c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0);
    if (!control) {
      // Tested before appending, so a name of exactly 24 characters gets no ellipsis; the 25th
      // visible one triggers it. Control characters are skipped without counting.
      if (characters == kScreenNameLimit) {
        out += "\xE2\x80\xA6";  // an ellipsis
        break;
      }
      out.append(name.substr(i, n));
      characters += 1;
    }
    i += n;
  }
  return out;
}

std::string replaceUmlaute(std::string_view text) {
  // The replacements never create each other's patterns, so one pass gives
  // the same result as running them one after another.
  std::string out;
  // Each replacement swaps two bytes for two, so the result is never longer than the input.
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Runs without a space or an umlaut's lead byte are copied whole: a ghost
    // text is hundreds of kilobytes of digits.
    std::size_t plain = i;
    while (plain < text.size() && text[plain] != ' ' && static_cast<unsigned char>(text[plain]) != 0xC3) ++plain;
    out.append(text.data() + i, plain - i);
    i = plain;
    if (i == text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') continue;
    // Other characters led by 0xC3, such as "é" (0xC3 0xA9), fall through: the lead byte is copied
    // alone below and the next round copies the second byte as plain text.
    if (c == 0xC3 && i + 1 < text.size()) {
      const char* repl = nullptr;
      switch (static_cast<unsigned char>(text[i + 1])) {
        case 0xA4: repl = "ae"; break;  // ä
        case 0xB6: repl = "oe"; break;  // ö
        case 0xBC: repl = "ue"; break;  // ü
        case 0x84: repl = "Ae"; break;  // Ä
        case 0x96: repl = "Oe"; break;  // Ö
        case 0x9C: repl = "Ue"; break;  // Ü
        case 0x9F: repl = "ss"; break;  // ß
        default: break;
      }
      if (repl) {
        out += repl;
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

namespace {

// Letters, non-spacing marks and decimal digits.
bool isLetterMarkOrDigit(int cp) {
  // Spacing marks, letter-like numbers and superscript digits are other categories and answer
  // false, so "²" is no digit here.
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

// A word character: a letter, mark or digit, or a connector such as "_".
bool isWordCodepoint(int cp) { return isLetterMarkOrDigit(cp) || utf8proc_category(cp) == UTF8PROC_CATEGORY_PC; }

// Every character that is neither a word character nor "." becomes "#".
// A byte that is not valid UTF-8 counts as one such character.
std::string maskNonWord(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  everyCharacter(text, [&](int cp, std::string_view bytes) {
    if (cp == '.' || (cp >= 0 && isWordCodepoint(cp))) {
      out.append(bytes);
    } else {
      out += '#';
    }
    return true;
  });
  return out;
}

}  // namespace

// Name and suffix are tested joined without their "#", so a "#" in the masked text can only stand
// for a replaced character. "a.b#12#x" is tested as "a.b12", nothing is masked, and the key is
// "a.b#12". A bad character in the suffix has the same effect: "ab#1-2" gives "ab1#2".
std::optional<std::string> rankingKey(std::string_view fullNickname) {
  const std::string text = replaceUmlaute(fullNickname);
  const auto first = text.find('#');
  if (first == std::string::npos) return std::nullopt;
  const std::string_view view(text);
  const std::string_view name = view.substr(0, first);
  std::string_view suffix = view.substr(first + 1);
  if (const auto second = suffix.find('#'); second != std::string_view::npos) {
    suffix = suffix.substr(0, second);
  }
  std::string joined(name);
  joined += suffix;
  std::string masked = maskNonWord(joined);
  if (masked.find('#') != std::string::npos) return masked;
  std::string key(name);
  key += '#';
  key += suffix;
  return key;
}

}  // namespace wompel

namespace wompel::names {

// Empty text gives true, so callers that need content test for it themselves.
bool allCharacters(std::string_view text, bool (*keep)(int codepoint)) {
  return everyCharacter(text, [keep](int cp, std::string_view) { return keep(cp); });
}

// A name typed as spaces only comes out empty, which judgeSentName reports as Empty.
std::string sentForm(std::string_view typed) { return replaceUmlaute(withoutZeroWidthSpaces(typed)); }

// Which code points count as unassigned depends on the Unicode tables of the utf8proc in use, so
// game and server need matching tables to agree on very new characters.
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
  if (cp <= 0xFF) return false;
  // These two are combining marks, not pictographs, so their break class would not reveal them.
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
  // Folded once, on the first call. Only case and spacing are ignored: the hyphen must be there,
  // so "WompelBot" is not the bots' name.
  static const std::string bot = foldedWithoutSpaces(kBotName);
  return foldedWithoutSpaces(name) == bot;
}

// Several faults give one verdict, in the order Empty, BadCharacter, TooLong, Emoji, Reserved. The
// walk goes on after an emoji because a later character can still outrank it: an emoji sequence
// with a zero-width joiner ends as BadCharacter.
Verdict judgeSentName(std::string_view sent) {
  if (sent.empty()) return Verdict::Empty;
  std::size_t count = 0;
  Verdict verdict = Verdict::Fine;
  everyCharacter(sent, [&](int cp, std::string_view) {
    if (cp == '#' || isHiddenOrBroken(cp)) {
      verdict = Verdict::BadCharacter;
      return false;
    }
    if (isEmoji(cp) && verdict == Verdict::Fine) verdict = Verdict::Emoji;
    ++count;
    return true;
  });
  // Must come before the length test: the walk stopped early, so `count` is incomplete.
  if (verdict == Verdict::BadCharacter) return verdict;
  if (count > kMaxSentCharacters) return Verdict::TooLong;
  if (verdict != Verdict::Fine) return verdict;
  return isBotName(sent) ? Verdict::Reserved : Verdict::Fine;
}

bool isValidName(std::string_view sent) { return judgeSentName(sent) == Verdict::Fine; }

bool isValidNickname(std::string_view nickname) {
  // The limit is in bytes, not characters, and is tested first so that overlong input is never
  // decoded.
  if (nickname.empty() || nickname.size() > kMaxNicknameBytes) return false;
  return allCharacters(nickname, [](int cp) { return !isHiddenOrBroken(cp); });
}

bool isValidLevel(std::string_view level) {
  if (level.empty() || level.size() > kMaxLevelBytes) return false;
  return allCharacters(level, [](int cp) {
    if (cp < 0) return false;
    return cp == '.' || cp == '-' || cp == '_' || isLetterMarkOrDigit(cp);
  });
}

std::string toLower(std::string_view text) {
  std::string out;
  // Only an estimate: lower case can change the byte length, as with the Kelvin sign (three bytes)
  // becoming "k" (one).
  out.reserve(text.size());
  everyCharacter(text, [&](int cp, std::string_view bytes) {
    if (cp < 0) {
      out.append(bytes);
    } else {
      appendLower(out, cp);
    }
    return true;
  });
  return out;
}

// Spaces can be several bytes long, so the text is cut into characters first and narrowed from
// both ends. For a no-break space, a space, "ab" and a space, pieces 2 and 3 remain, which are
// bytes 3 to 5. Broken bytes are not spaces and stay.
std::string trim(std::string_view text) {
  struct Piece {
    std::size_t begin, end;
    bool space;
  };
  std::vector<Piece> pieces;
  std::size_t at = 0;
  everyCharacter(text, [&](int cp, std::string_view bytes) {
    pieces.push_back({at, at + bytes.size(), isSpace(cp)});
    at += bytes.size();
    return true;
  });
  std::size_t first = 0, last = pieces.size();
  while (first < last && pieces[first].space) ++first;
  while (last > first && pieces[last - 1].space) --last;
  // Empty or all-space text leaves no piece to index below.
  if (first == last) return {};
  return std::string(text.substr(pieces[first].begin, pieces[last - 1].end - pieces[first].begin));
}

std::string withoutZeroWidthSpaces(std::string_view text) {
  std::string s(text);
  eraseAll(s, kZeroWidthSpace);
  return s;
}

std::vector<std::string> parseBlacklist(std::string_view text) {
  std::string s(text);
  eraseAll(s, "\r");
  eraseAll(s, " ");
  // Trimming before the split removes line breaks at both ends, so a final "\n" adds no empty
  // entry: "Foo Bar\r\n\r\nBaz\n" gives "foobar", "" and "baz". Empty text still gives one empty
  // entry.
  s = toLower(trim(s));
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = s.find('\n', start);
    entries.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return entries;
}

// Unlike sentForm this keeps inner spaces and umlauts: "Jörg Maß " becomes "jörg maß".
std::string normalised(std::string_view typed) {
  std::string s = toLower(typed);
  eraseAll(s, "\r");
  eraseAll(s, "\n");
  s = toLower(trim(s));
  return withoutZeroWidthSpaces(s);
}

}  // namespace wompel::names
