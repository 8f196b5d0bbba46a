/*
 * Decodes text one codepoint at a time with utf8proc and stops at the first one a rule refuses.
 * Each check first rejects empty or overlong input by its byte length, then hands eachCodepoint
 * its own rule. Names and nicknames share isShowable, which lists what is refused, while levels
 * list what is allowed.
 */
#include "server/TextChecks.h"

#include <utf8proc.h>

namespace wompel::server {

namespace {

// Calls fn(codepoint) for each character; false on invalid UTF-8 or when fn refuses.
template <typename Fn>
bool eachCodepoint(std::string_view text, Fn&& fn) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t cp = -1;
    const auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    // utf8proc_iterate returns a negative code for invalid bytes; zero is refused too, since i
    // would then stand still.
    if (n <= 0 || !fn(cp)) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

bool isShowable(utf8proc_int32_t cp) {
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool isValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNicknameBytes) return false;
  std::size_t count = 0;
  // The limit counts codepoints: 32 times "ü" passes with 64 bytes, 33 plain letters do not.
  return eachCodepoint(name, [&](utf8proc_int32_t cp) {
           return ++count <= kMaxNameChars && cp != '#' && isShowable(cp);
         });
}

bool isValidNickname(std::string_view nickname) {
  if (nickname.empty() || nickname.size() > kMaxNicknameBytes) return false;
  return eachCodepoint(nickname, isShowable);
}

bool isValidLevel(std::string_view level) {
  if (level.empty() || level.size() > kMaxLevelBytes) return false;
  return eachCodepoint(level, [](utf8proc_int32_t cp) {
    if (cp == '.' || cp == '-' || cp == '_') return true;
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
  });
}

}  // namespace wompel::server
