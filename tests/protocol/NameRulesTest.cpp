// The shared rule for a player's name in the form the server receives it.
#include <gtest/gtest.h>

#include "net/protocol/TextRules.h"

namespace wompel::names {
namespace {

std::string times(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST(NameRules, SentFormDropsZeroWidthAndPlainSpacesAndWritesUmlautsOut) {
  EXPECT_EQ(sentForm("J\xC3\xB6rg Ma\xC3\x9F"), "JoergMass");
  EXPECT_EQ(sentForm("Wompel -Bot"), "Wompel-Bot");
  EXPECT_EQ(sentForm("A\u200Bn\u200Bn a"), "Anna");
  EXPECT_EQ(sentForm("a\u00A0b"), "a\u00A0b");  // only the plain space goes
}

TEST(NameRules, Verdicts) {
  struct Case {
    std::string sent;
    Verdict verdict;
  };
  const Case cases[] = {
      {"Anna", Verdict::Fine},
      {"", Verdict::Empty},
      {std::string(32, 'x'), Verdict::Fine},
      {std::string(33, 'x'), Verdict::TooLong},
      {sentForm(times("\xC3\xBC", 16)), Verdict::Fine},  // 16 ü: 32 characters sent
      {sentForm(times("\xC3\xBC", 17)), Verdict::TooLong},
      {"a#b", Verdict::BadCharacter},
      {"a\tb", Verdict::BadCharacter},
      {"a\u200Fb", Verdict::BadCharacter},  // right-to-left mark
      {"a\u2028b", Verdict::BadCharacter},  // line separator
      {"\xC3\x28", Verdict::BadCharacter},  // not UTF-8
      {"Anna\U0001F37A", Verdict::Emoji},
      {"Anna\U0001F600", Verdict::Emoji},
      {"Anna\u2764\uFE0F", Verdict::Emoji},
      {"Anna\U0001F1E9\U0001F1EA", Verdict::Emoji},  // a flag
      {"Anna\U0001F44D\U0001F3FD", Verdict::Emoji},  // a thumb with a skin tone
      {"1\uFE0F\u20E3", Verdict::Emoji},             // a keycap
      {"Anna\u00A9\u00AE", Verdict::Fine},           // © and ® are text
      {"\xC3\xA9\xC3\xA0 \xD0\x96 \xCE\xA9", Verdict::Fine},
      {"Wompel-Bot", Verdict::Reserved},
      {"wompel-bot", Verdict::Reserved},
      {"WOMPEL - BOT", Verdict::Reserved},
      {"Wompel\u00A0-\u3000Bot", Verdict::Reserved},
      {"Wompel-Bots", Verdict::Fine},
      {"WompelBot", Verdict::Fine},
  };
  for (const Case& c : cases) EXPECT_EQ(judgeSentName(c.sent), c.verdict) << c.sent;
  EXPECT_TRUE(isBotName(kBotName));
}

}  // namespace
}  // namespace wompel::names
