#include "net/protocol/ReplyText.h"

#include <utf8proc.h>

namespace wompel {

namespace {

void eraseAll(std::string& text, std::string_view what) {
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

std::string nicknameFromCreateUserReply(std::string_view reply) {
  std::string out;
  out.reserve(reply.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(reply.data());
  std::size_t i = 0;
  while (i < reply.size()) {
    utf8proc_int32_t cp = 0;
    auto len = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(reply.size() - i), &cp);
    if (len <= 0) {
      out.push_back(reply[i]);
      ++i;
      continue;
    }
    if (utf8proc_category(cp) != UTF8PROC_CATEGORY_CF) out.append(reply.substr(i, static_cast<std::size_t>(len)));
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string nicknameFromChangeUsernameReply(std::string_view reply) {
  std::string text(reply);
  eraseAll(text, kEscapedZeroWidthSpace);
  eraseAll(text, "{\"nickname\":\"");
  eraseAll(text, "\"}");
  return text;
}

std::string cleanHighscorePostReply(std::string_view reply) {
  std::string text(reply);
  eraseAll(text, kEscapedZeroWidthSpace);
  return text;
}

Result<Highscore> readHighscorePostReply(std::string_view reply) {
  return fromJson<Highscore>(cleanHighscorePostReply(reply));
}

}  // namespace wompel
