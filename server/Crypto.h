#pragma once
// Small OpenSSL wrappers for the token check and the per-player secrets.

#include <string>
#include <string_view>

namespace wompel::server {

std::string sha256Hex(std::string_view data);
// The digest as base64, as a Content-Security-Policy source ('sha256-...') names it.
std::string sha256Base64(std::string_view data);
// Hex text of `bytes` bytes from the system's secure random source.
std::string randomHex(std::size_t bytes);
// Compares without an early exit: the time depends on the length of `a`
// only, so pass what a client sent as `a` and the secret as `b`.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace wompel::server
