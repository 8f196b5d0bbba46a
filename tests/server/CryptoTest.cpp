// The token compare: equal only for equal texts, whatever part of them differs.
#include <gtest/gtest.h>

#include <string>

#include "server/Crypto.h"

namespace wompel::server {
namespace {

// A text other than `token` whose hash starts with the same byte as the
// token's, so a compare that looks at the first hash byte alone says "equal".
std::string sameFirstHashByte(const std::string& token) {
  const std::string want = sha256Hex(token).substr(0, 2);
  for (int i = 0;; ++i) {
    std::string candidate = token + "-" + std::to_string(i);
    if (sha256Hex(candidate).substr(0, 2) == want) return candidate;
  }
}

TEST(Crypto, ConstantTimeEqualsOnlyForEqualTexts) {
  const std::string token = "T0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3n";
  std::string lastOff = token;
  lastOff.back() = 'x';
  std::string firstOff = token;
  firstOff.front() = 'x';
  const std::string twin = sameFirstHashByte(token);
  ASSERT_EQ(sha256Hex(twin).substr(0, 2), sha256Hex(token).substr(0, 2));
  ASSERT_NE(sha256Hex(twin), sha256Hex(token));

  struct Case {
    std::string given;
    bool equal;
    const char* what;
  };
  for (const Case& c : {Case{token, true, "the same token"}, Case{token + "0", false, "one character longer"},
                        Case{token.substr(0, token.size() - 1), false, "one character shorter"},
                        Case{"", false, "empty"}, Case{lastOff, false, "last character off"},
                        Case{firstOff, false, "first character off"},
                        Case{twin, false, "hashes share the first byte"},
                        Case{token + token, false, "the token twice"},
                        Case{token.substr(0, 10), false, "its first ten characters"}}) {
    EXPECT_EQ(constantTimeEquals(c.given, token), c.equal) << c.what;
    EXPECT_EQ(constantTimeEquals(token, c.given), c.equal) << c.what << " (swapped)";
  }
  EXPECT_TRUE(constantTimeEquals("", ""));
}

}  // namespace
}  // namespace wompel::server
