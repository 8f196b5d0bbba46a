#include "net/protocol/TextRules.h"

#include <utf8proc.h>

namespace wompel {

namespace {

// How long a name on screen may be, in characters.
constexpr std::size_t kScreenNameLimit = 24;

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string nicknameForScreen(std::string_view fullNickname) {
  const std::string_view name = fullNickname.substr(0, fullNickname.find('#'));
  // Whatever came over the wire: control characters, broken UTF-8 and
  // endless names never reach the screen.
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t n = sequenceLength(c);
    bool ok = n > 0 && i + n <= name.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      i += 1;
      continue;
    }
    const bool control = c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0);
    if (!control) {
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

bool isWordCodepoint(utf8proc_int32_t cp) {
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_PC:
      return true;
    default:
      return false;
  }
}

// Every character that is neither a word character nor "." becomes "#".
// A byte that is not valid UTF-8 counts as one such character.
std::string maskNonWord(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t cp = -1;
    const auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (n <= 0) {
      out += '#';
      ++i;
      continue;
    }
    if (cp == '.' || isWordCodepoint(cp)) {
      out.append(text.substr(i, static_cast<std::size_t>(n)));
    } else {
      out += '#';
    }
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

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
