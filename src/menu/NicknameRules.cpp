/*
 * Prepares blocklist entries and typed names so that case plays no part in comparing them. The
 * passes that look at characters run on eachCharacter, which decodes UTF-8 with utf8proc and keeps
 * multi-byte letters whole, while eraseAll cuts out raw byte sequences. Nothing is shared between
 * calls; each function returns a new string or list.
 */
#include "menu/NicknameRules.h"

#include <utf8proc.h>

namespace wompel::nickname {

namespace {

const std::string kZeroWidthSpace = "\xE2\x80\x8B";

// Calls fn(codepoint, bytes) for each character; invalid bytes come one by one with codepoint -1.
template <class Fn>
void eachCharacter(std::string_view text, Fn fn) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // An undecodable byte is handed on alone, which also guarantees progress: with n at zero or
    // below the loop would never end.
    if (n <= 0) {
      n = 1;
      cp = -1;
    }
    fn(cp, std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
    p += n;
    left -= n;
  }
}

bool isSpace(utf8proc_int32_t cp) {
  if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D)) return true;
  if (cp < 0) return false;
  // U+200B is a format character in Unicode, not a separator, so trim leaves it in place and it
  // needs its own pass.
  const auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP || cp == 0x85;
}

void eraseAll(std::string& s, std::string_view what) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

}  // namespace

std::string toLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  eachCharacter(text, [&](utf8proc_int32_t cp, std::string_view bytes) {
    if (cp < 0) {
      out.append(bytes);
      return;
    }
    utf8proc_uint8_t buf[4];
    // Four bytes hold any UTF-8 character. The lower-case form can differ in length (the Kelvin
    // sign shrinks from three bytes to one), so offsets into the input don't fit the result.
    const utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  });
  return out;
}

std::string trim(std::string_view text) {
  struct Piece {
    size_t begin, end;
    bool space;
  };
  std::vector<Piece> pieces;
  size_t at = 0;
  eachCharacter(text, [&](utf8proc_int32_t cp, std::string_view bytes) {
    pieces.push_back({at, at + bytes.size(), isSpace(cp)});
    at += bytes.size();
  });
  size_t first = 0, last = pieces.size();
  while (first < last && pieces[first].space) ++first;
  while (last > first && pieces[last - 1].space) --last;
  // Empty or all-space text ends here; otherwise pieces[last - 1] could index before the start.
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
  // Trimming before the split drops line breaks at both ends, so "Foo Bar\r\nBaz\n" gives "foobar"
  // and "baz" with no empty third entry. Empty text still yields one empty entry.
  s = toLower(trim(s));
  std::vector<std::string> entries;
  size_t start = 0;
  while (true) {
    const size_t nl = s.find('\n', start);
    entries.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return entries;
}

std::string normalised(std::string_view typed) {
  std::string s = toLower(typed);
  eraseAll(s, "\r");
  eraseAll(s, "\n");
  s = toLower(trim(s));
  return withoutZeroWidthSpaces(s);
}

}  // namespace wompel::nickname
