#pragma once
// What the HTTP client's two transports share (the desktop's curl, the
// browser's fetch): the URL check and the header cleaning.
#include <string>
#include <string_view>

namespace wompel::http {

struct UrlParts {
  std::string scheme;  // lower case; only http and https pass
  std::string host;
  std::string error;
};
UrlParts splitUrl(const std::string& url);

// Header lines must not be able to start a second header.
std::string headerSafe(std::string_view s);

}  // namespace wompel::http
