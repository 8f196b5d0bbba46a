// Line breaks of wrapped texts: even lines, no short word left alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/present/LineBreak.h"

namespace wompel {
namespace {

// One unit per character (UTF-8 continuation bytes take none).
float monospace(std::string_view s) {
  float n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1.0f : 0.0f;
  return n;
}

TEST(LineBreak, LinesComeOutEvenAndKeepTheirNumber) {
  struct Case {
    const char* text;
    float width;
    const char* expected;
  };
  const Case cases[] = {
      // Greedy: "Möchtest du Racing / Reifen für 1500 / Kronkorken jetzt / kaufen?".
      {"Möchtest du Racing Reifen für 1500 Kronkorken jetzt kaufen?", 20,
       "Möchtest du\nRacing Reifen für\n1500 Kronkorken\njetzt kaufen?"},
      {"Möchtest du Racing Reifen für 1500 Kronkorken jetzt kaufen?", 36,
       "Möchtest du Racing Reifen für\n1500 Kronkorken jetzt kaufen?"},
      // The text's own breaks stay; greedy would leave "und hast" alone.
      {"Du bist am Ziel angekommen und hast\neinen neuen Highscore erreicht!", 32,
       "Du bist am Ziel\nangekommen und hast\neinen neuen Highscore erreicht!"},
      {"Passt in eine Zeile", 40, "Passt in eine Zeile"},
      {"Ein Donaudampfschifffahrtsgesellschaftskapitän", 10, "Ein Donaudampfschifffahrtsgesellschaftskapitän"},
      {"", 10, ""},
  };
  for (const Case& c : cases) {
    const std::string got = balanceLines(c.text, c.width, monospace);
    EXPECT_EQ(got, c.expected) << c.text << " at " << c.width;
  }
}

TEST(LineBreak, NoLineIsWiderThanTheBoxAndNoLastWordIsAloneWhereItCouldHaveCompany) {
  const std::string text = "Möchtest du Wompel Heckspoiler für 800 Kronkorken jetzt kaufen?";
  for (float width = 12; width <= 70; width += 1) {
    const std::string got = balanceLines(text, width, monospace);
    std::string before;  // the line before
    for (size_t start = 0;;) {
      const size_t end = got.find('\n', start);
      const std::string line = got.substr(start, end == std::string::npos ? std::string::npos : end - start);
      EXPECT_LE(monospace(line), width) << got;
      if (end == std::string::npos) {
        // A last word alone only where it could not join the last word of the line before.
        if (!before.empty() && line.find(' ') == std::string::npos) {
          const std::string lastWord = before.substr(before.rfind(' ') + 1);
          EXPECT_GT(monospace(lastWord + " " + line), width) << "at " << width << ": " << got;
        }
        break;
      }
      before = line;
      start = end + 1;
    }
  }
}

}  // namespace
}  // namespace wompel
