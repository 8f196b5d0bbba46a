#include "server/Crypto.h"

#include <openssl/crypto.h>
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
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) {
    throw std::runtime_error("no secure random bytes available");
  }
  return hex(buf.data(), buf.size());
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Hashing first gives equal lengths, so neither the length nor the content leaks.
  unsigned char da[32], db[32];
  sha256(a, da);
  sha256(b, db);
  return CRYPTO_memcmp(da, db, sizeof da) == 0;
}

}  // namespace wompel::server
