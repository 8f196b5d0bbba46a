/*
 * Accepts or refuses whole texts, changing none: names go to the shared name rule, while nicknames
 * and levels get a byte limit first and then a test of each code point.
 */
#include "server/TextChecks.h"

#include <utf8proc.h>

#include "net/protocol/NameRules.h"

namespace wompel::server {

bool isValidName(std::string_view name) { return names::judgeSentName(name) == names::Verdict::Fine; }

bool isValidNickname(std::string_view nickname) {
  if (nickname.empty() || nickname.size() > kMaxNicknameBytes) return false;
  return names::allCharacters(nickname, [](int cp) { return !names::isHiddenOrBroken(cp); });
}

bool isValidLevel(std::string_view level) {
  if (level.empty() || level.size() > kMaxLevelBytes) return false;
  return names::allCharacters(level, [](int cp) {
    if (cp < 0) return false;
    if (cp == '.' || cp == '-' || cp == '_') return true;
    switch (utf8proc_category(cp)) {
      case UTF8PROC_CATEGORY_LU:
      case UTF8PROC_CATEGORY_LL:
      case UTF8PROC_CATEGORY_LT:
      case UTF8PROC_CATEGORY_LM:
      case UTF8PROC_CATEGORY_LO:
      // Nonspacing marks let decomposed letters through: "a" followed by U+0308 passes just as the
      // single "ä" does.
      case UTF8PROC_CATEGORY_MN:
      case UTF8PROC_CATEGORY_ND:
        return true;
      default:
        return false;
    }
  });
}

}  // namespace wompel::server
