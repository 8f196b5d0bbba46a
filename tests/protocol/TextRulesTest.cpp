// Transliteration and the ranking key, as tables.
#include <gtest/gtest.h>

#include "net/protocol/TextRules.h"

namespace wompel {
namespace {

TEST(TextRules, TransliterationReplacesTheSevenLettersAndDropsOnlyThePlainSpace) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"\xC3\xA4\xC3\xB6\xC3\xBC", "aeoeue"},           // ä ö ü
      {"\xC3\x84\xC3\x96\xC3\x9C", "AeOeUe"},           // Ä Ö Ü
      {"Stra\xC3\x9F" "e", "Strasse"},                  // ß
      {"J\xC3\xB6rg Ma\xC3\x9F", "JoergMass"},
      {"  a  b  ", "ab"},
      {"a\tb\nc", "a\tb\nc"},                           // other whitespace stays
      {"a\xC2\xA0" "b", "a\xC2\xA0" "b"},               // no-break space stays
      {"\xC3\xA9\xC3\xA0\xC3\x85", "\xC3\xA9\xC3\xA0\xC3\x85"},  // é à Å are not umlauts
      {"\xE1\xBA\x9E", "\xE1\xBA\x9E"},                 // capital ẞ has no rule
      {"u\xCC\x88", "u\xCC\x88"},                       // u + combining diaeresis is not ü
      {"x\xC3", "x\xC3"},                               // a cut-off sequence passes unchanged
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(replaceUmlaute(c.in), c.out) << c.in;
}

TEST(TextRules, RankingKeys) {
  struct Case {
    const char* nickname;
    const char* key;
  };
  const Case cases[] = {
      {"J\xC3\xB6rg Ma\xC3\x9F#7", "JoergMass#7"},
      {"ab.cd_ef#9", "ab.cd_ef#9"},
      {"x#1#2", "x#1"},
      {"a-b#12", "a#b12"},
      {"O'Neil#5", "O#Neil5"},
      {"a\tb#1", "a#b1"},
      {"Ren\xC3\xA9#3", "Ren\xC3\xA9#3"},                // letters beyond ASCII are word characters
      {"u\xCC\x88" "ber#4", "u\xCC\x88" "ber#4"},         // so are nonspacing marks
      {"a\xE2\x80\xBF" "b#6", "a\xE2\x80\xBF" "b#6"},     // and connector punctuation (U+203F)
      {"a\xE2\x80\x8B" "b#6", "a#b6"},                    // a zero-width space is none of them
      {"a#", "a#"},
      {"#", "#"},
      {"#12", "#12"},
  };
  for (const Case& c : cases) {
    auto key = rankingKey(c.nickname);
    ASSERT_TRUE(key) << c.nickname;
    EXPECT_EQ(*key, c.key) << c.nickname;
  }
  for (const char* none : {"", "ohneRaute", "a b"}) EXPECT_FALSE(rankingKey(none)) << none;
}

}  // namespace
}  // namespace wompel
