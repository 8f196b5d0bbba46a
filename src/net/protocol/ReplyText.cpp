#include "net/protocol/ReplyText.h"

#include <utf8proc.h>

namespace wompel {

namespace {

// One pass: text that two removals join together stays.
void eraseEach(std::string& text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, start)) {
    out.append(text, start, at - start);
    start = at + what.size();
  }
  out.append(text, start);
  text = std::move(out);
}

constexpr std::string_view kEscapedZeroWidthSpace = "\\u200b";

}  // namespace

// Works on the output's tail: removing a format character can join the bytes
// around it (stray bytes that pass through) into a new one, which must go too.
std::string nicknameFromCreateUserReply(std::string_view reply) {
  std::string out;
  out.reserve(reply.size());
  for (const char c : reply) {
    out.push_back(c);
    // For U+200B (E2 80 8B) the two-byte tail fails to decode, then the three-byte tail matches
    // and is cut. One-byte tails are skipped because ASCII has no Cf characters.
    for (std::size_t len = 2; len <= 4 && len <= out.size(); ++len) {
      const auto* tail = reinterpret_cast<const utf8proc_uint8_t*>(out.data() + out.size() - len);
      utf8proc_int32_t cp = 0;
      if (utf8proc_iterate(tail, static_cast<utf8proc_ssize_t>(len), &cp) == static_cast<utf8proc_ssize_t>(len)) {
        if (utf8proc_category(cp) == UTF8PROC_CATEGORY_CF) out.resize(out.size() - len);
        break;
      }
    }
  }
  return out;
}

std::string nicknameFromChangeUsernameReply(std::string_view reply) {
  std::string text(reply);
  eraseEach(text, kEscapedZeroWidthSpace);
  eraseEach(text, "{\"nickname\":\"");
  eraseEach(text, "\"}");
  return text;
}

std::string cleanHighscorePostReply(std::string_view reply) {
  std::string text(reply);
  eraseEach(text, kEscapedZeroWidthSpace);
  return text;
}

Result<Highscore> readHighscorePostReply(std::string_view reply) {
  return fromJson<Highscore>(cleanHighscorePostReply(reply));
}

}  // namespace wompel
