#include "net/protocol/TextRules.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* in;
  const char* out;
};

TEST(ReplaceUmlaute, Table) {
  const Case cases[] = {
      {"Jörg Maß#7", "JoergMass#7"},
      {"Saarbrücken1", "Saarbruecken1"},
      {"ÄÖÜäöüß", "AeOeUeaeoeuess"},
      {"  a b  ", "ab"},
      {"tab\there\nnbsp\xC2\xA0", "tab\there\nnbsp\xC2\xA0"},  // only U+0020 goes
      {"é ñ 日本", "éñ日本"},
      {"", ""},
      {"\xC3", "\xC3"},  // truncated sequence passes unchanged
      {"a\xC3\x28", "a\xC3\x28"},
  };
  for (const auto& c : cases) EXPECT_EQ(wompel::replaceUmlaute(c.in), c.out) << c.in;
}

TEST(RankingKey, Table) {
  const Case cases[] = {
      {"Jörg Maß#7", "JoergMass#7"},
      {"ab.cd_ef#9", "ab.cd_ef#9"},
      {"x#1#2", "x#1"},
      {"a-b#12", "a#b12"},
      {"o'neil#3", "o#neil3"},
      {"#5", "#5"},
      {"abc#", "abc#"},
      {"Ünal#44", "Uenal#44"},
      {"日本語#8", "日本語#8"},            // letters of any script are word characters
      {"e\xCC\x81#1", "e\xCC\x81#1"},      // combining mark (Mn) is a word character
      {"a b-c#1", "ab#c1"},                 // space is gone before masking
      {"a\xF0\x9F\x98\x80#2", "a#2"},       // emoji: one "#" for the character
      {"a\xFF#2", "a#2"},                   // invalid byte masked like a symbol
  };
  for (const auto& c : cases) {
    const auto key = wompel::rankingKey(c.in);
    ASSERT_TRUE(key.has_value()) << c.in;
    EXPECT_EQ(*key, c.out) << c.in;
  }
}

TEST(RankingKey, NoHashGivesNothing) {
  EXPECT_FALSE(wompel::rankingKey("plainname").has_value());
  EXPECT_FALSE(wompel::rankingKey("").has_value());
}

}  // namespace
