#include "server/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace wompel::server {

namespace {
std::string hex(const unsigned char* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    // High half first, so byte 0x3A becomes "3a".
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 0xF];
  }
  return out;
}

void sha256(std::string_view data, unsigned char (&out)[32]) {
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr) != 1 || len != 32) {
    throw std::runtime_error("SHA-256 failed");
  }
}
}  // namespace

std::string sha256Hex(std::string_view data) {
  unsigned char d[32];
  sha256(data, d);
  return hex(d, sizeof d);
}

std::string sha256Base64(std::string_view data) {
  unsigned char d[32];
  sha256(data, d);
  unsigned char out[48];
  const int n = EVP_EncodeBlock(out, d, sizeof d);
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  // Without the throw, a failed call could pass off the vector's initial zeros as random bytes.
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) {
    throw std::runtime_error("no secure random bytes available");
  }
  return hex(buf.data(), buf.size());
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Every byte of `a` is compared against `b` taken round and round, so the
  // time depends on the length of `a` (what a client sent) only, never on
  // the content or the length of `b` (the secret). Two SHA-256 digests did
  // the same and were a third of a ranking request's work.
  if (b.empty()) return a.empty();
  unsigned char diff = a.size() != b.size() ? 1 : 0;
  for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[j]);
    j = j + 1 == b.size() ? 0 : j + 1;
  }
  return diff == 0;
}

}  // namespace wompel::server
