/*
 * Converts records to JSON and back and compares the exact text, the values read and the error
 * messages. toJson and fromJson work on single records, while JsonHelper wraps a whole list in an
 * object with an "Items" member and can indent it. Reading is lenient about absent, null and
 * unknown members but strict about syntax and about the kind of a known member. A failed read
 * gives a result without a value, whose error() says what was expected or which member was wrong.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/protocol/JsonHelper.h"
#include "net/protocol/Records.h"

namespace wompel {
namespace {

TEST(RecordJson, WritesMembersInDeclarationOrderWithoutWhitespace) {
  EXPECT_EQ(toJson(DataHelperChangeUserName{"T", "alt#1", "neu"}), R"({"apitoken":"T","old":"alt#1","new":"neu"})");
  // Money is a number in this record and goes out without quotes; in Highscore below both money
  // and rank are text and are quoted.
  EXPECT_EQ(toJson(DataHelperPostHighscore{"T", "n#1", -5, "Brauerei", "g"}),
            R"({"apitoken":"T","nickname":"n#1","money":-5,"level":"Brauerei","ghost":"g"})");
  EXPECT_EQ(toJson(Ghost{true, "a#1", 12, "[]"}), R"({"success":true,"nickname":"a#1","points":12,"ghost":"[]"})");
  EXPECT_EQ(toJson(HighscoreRangeHelper{{{"a#1", "9", "1"}}, {"b#2", "3", "7"}}),
            R"({"ranks":[{"nickname":"a#1","money":"9","rank":"1"}],)"
            R"("me":{"nickname":"b#2","money":"3","rank":"7"}})");
}

TEST(RecordJson, StringsAreEscapedAndSurviveARoundTrip) {
  const std::string tricky = "J\xC3\xB6rg \"quote\" back\\slash\nnew\ttab\x01 \xE2\x80\x8B";
  std::string text = toJson(DataHelperCreateUser{"T", tricky});
  EXPECT_EQ(text, "{\"apitoken\":\"T\",\"nickname\":\"J\xC3\xB6rg \\\"quote\\\" back\\\\slash\\nnew\\ttab\\u0001 "
                  "\xE2\x80\x8B\"}");
  auto back = fromJson<DataHelperCreateUser>(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->nickname, tricky);
}

TEST(RecordJson, EscapesAtTheEdgesOfAStringRoundTrip) {
  // An escape as the first, last or only character catches a writer or reader that copies plain
  // runs between escapes and loses an empty run.
  const std::string texts[] = {"\"", "\\", "a\"", "\"a", "\\\"\\", "\x01", "\u00e4 as text", "\xC3\xA4\n"};
  for (const std::string& t : texts) {
    auto back = fromJson<DataHelperCreateUser>(toJson(DataHelperCreateUser{"", t}));
    ASSERT_TRUE(back) << t << ": " << back.error();
    EXPECT_EQ(back->nickname, t);
  }
}

TEST(RecordJson, InvalidUtf8IsReplacedSoTheOutputStaysValidJson) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of \xFF.
  // The bad byte becomes the three bytes of U+FFFD, and its neighbours stay.
  std::string text = toJson(DataHelperCreateUser{"T", "a\xFF" "b"});
  EXPECT_EQ(text, "{\"apitoken\":\"T\",\"nickname\":\"a\xEF\xBF\xBD" "b\"}");
}

TEST(RecordJson, ReaderDecodesEscapes) {
  // The raw string leaves the escapes for the reader to decode. The pair d83d, de00 combines as
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
  auto h = fromJson<Highscore>(R"({"nickname":"a\u00e4\ud83d\ude00\/\ud800x"})");
  ASSERT_TRUE(h) << h.error();
  // ä, an emoji from a surrogate pair, "/", and a lone surrogate as U+FFFD.
  EXPECT_EQ(h->nickname, "a\xC3\xA4\xF0\x9F\x98\x80/\xEF\xBF\xBDx");
}

TEST(RecordJson, MissingNullAndUnknownMembersLeaveDefaults) {
  // The unknown member has to be skipped with all its nested content, or the points after it would
  // not be read. A null leaves the string at its default.
  auto g = fromJson<Ghost>(R"({"nickname":null,"extra":{"deep":[1,2,{"x":null}]},"points":7})");
  ASSERT_TRUE(g) << g.error();
  EXPECT_FALSE(g->success);
  EXPECT_EQ(g->nickname, "");
  EXPECT_EQ(g->points, 7);
  EXPECT_EQ(g->ghost, "");

  auto range = fromJson<HighscoreRangeHelper>(" { } ");
  ASSERT_TRUE(range) << range.error();
  EXPECT_TRUE(range->ranks.empty());
  EXPECT_EQ(range->me.nickname, "");
}

TEST(RecordJson, HighscoreMoneyAndRankAcceptStringsOrNumbers) {
  struct Case {
    const char* json;
    const char* money;
    const char* rank;
  };
  // A number is kept as the text it was written in, so 1.5e3 stays "1.5e3" and is not turned into
  // 1500. An absent rank stays empty.
  const Case cases[] = {
      {R"({"money":"1500","rank":"3"})", "1500", "3"},
      {R"({"money":1500,"rank":3})", "1500", "3"},
      {R"({"money":-20,"rank":"1"})", "-20", "1"},
      {R"({"money":1.5e3})", "1.5e3", ""},
  };
  for (const Case& c : cases) {
    auto h = fromJson<Highscore>(c.json);
    ASSERT_TRUE(h) << c.json << ": " << h.error();
    EXPECT_EQ(h->money, c.money) << c.json;
    EXPECT_EQ(h->rank, c.rank) << c.json;
  }
  // Only those two: the nickname must still be a string.
  EXPECT_FALSE(fromJson<Highscore>(R"({"nickname":5})"));
}

TEST(RecordJson, RangeReplyReadsNestedRecordsInOrder) {
  // "me" comes before "ranks" here, the reverse of the written order, so members must be matched
  // by name. Quoted and bare numbers are mixed within one list.
  auto r = fromJson<HighscoreRangeHelper>(
      R"({"me":{"nickname":"c#3","money":5,"rank":60},"ranks":[{"nickname":"a#1","money":"90","rank":"1"},)"
      R"({"nickname":"b#2","money":80,"rank":2}]})");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->ranks.size(), 2u);
  EXPECT_EQ(r->ranks[0].nickname, "a#1");
  EXPECT_EQ(r->ranks[1].money, "80");
  EXPECT_EQ(r->me.rank, "60");
}

TEST(RecordJson, WrongKindsAndInvalidJsonAreErrorsNamingTheMember) {
  struct Case {
    const char* json;
    const char* inError;  // part of the message
  };
  // A number ends where its grammar ends: in 01 the zero is complete, so the error is a missing
  // comma or brace and not a bad number. 3000000000 exceeds the 32-bit maximum of 2147483647, and
  // 1.5 is not whole. A raw tab inside a string is refused because JSON requires it escaped.
  const Case cases[] = {
      {"", "empty"},
      {"   ", "empty"},
      {"null", "expected an object"},
      {"[]", "expected an object"},
      {R"({"success":"yes"})", "success"},
      {R"({"points":"12"})", "points"},
      {R"({"points":1.5})", "points"},
      {R"({"points":3000000000})", "points"},
      {R"({"ghost":12})", "ghost"},
      {R"({"nickname":"a")", "expected ',' or '}'"},
      {R"({"nickname":"a"} x)", "after the value"},
      {R"({"nickname":"a",})", "member name"},
      {R"({"nickname" "a"})", "':'"},
      {R"({"points":01})", "expected ',' or '}'"},
      {R"({"points":-})", "number"},
      {R"({"points":1.})", "number"},
      {R"({"nickname":"tab	inside"})", "control character"},
      {R"({"nickname":"\x41"})", "escape"},
      {R"({"nickname":"\u12G4"})", "escape"},
      {R"({"nickname":"open)", "unterminated"},
      {R"({"success":tru})", "true or false"},
      {"{\"extra\":[1,2", "expected ',' or ']'"},
  };
  for (const Case& c : cases) {
    auto g = fromJson<Ghost>(c.json);
    // Stops before error() is read, which is meaningful only for a failed result.
    ASSERT_FALSE(g) << c.json;
    EXPECT_NE(g.error().find(c.inError), std::string::npos) << c.json << " -> " << g.error();
  }
}

TEST(RecordJson, IntegralNumbersInOtherFormsAreAcceptedForIntegers) {
  // What counts is the value and not the notation: 1.5e3 is exactly 1500, while 1.5 is refused
  // above.
  auto g = fromJson<Ghost>(R"({"points":1.5e3})");
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->points, 1500);
  // The lowest 32-bit integer has no positive counterpart, so parsing the digits into an int and
  // negating afterwards would overflow.
  g = fromJson<Ghost>(R"({"points":-2147483648})");
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->points, -2147483648);
}

TEST(RecordJson, HostileNestingIsAnErrorNotAStackOverflow) {
  // The arrays sit in an unknown member, so the depth limit must also hold while a value is
  // skipped. Recursion without a limit would use a stack frame for each of the 100000 levels.
  std::string deep = R"({"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  auto g = fromJson<Ghost>(deep);
  ASSERT_FALSE(g);
  EXPECT_NE(g.error().find("nested too deeply"), std::string::npos) << g.error();
}

// A record made for these tests. fields() pairs each JSON name with a member pointer, and the
// order of the tuple is the order of the output.
struct Placement {
  Vec3 pos;
  Quat rot;
  Vec3 scale{1, 1, 1};
  static constexpr auto fields() {
    return std::tuple{field("pos", &Placement::pos), field("rot", &Placement::rot), field("scale", &Placement::scale)};
  }
};

TEST(JsonHelper, WrapsABareArrayInItems) {
  std::vector<Placement> items{{{1, 2.5f, 0}, {0, 0, 0.5f, 0.8660254f}, {1, 1, 1}}};
  EXPECT_EQ(JsonHelper::ToJson(items, false),
            R"({"Items":[{"pos":{"x":1.0,"y":2.5,"z":0.0},"rot":{"x":0.0,"y":0.0,"z":0.5,"w":0.8660254},)"
            R"("scale":{"x":1.0,"y":1.0,"z":1.0}}]})");
  // Reads the indented form back, so whitespace between tokens must not matter. The comparisons
  // can be exact because 0.8660254 has only seven digits and is written in full.
  auto back = JsonHelper::FromJson<Placement>(JsonHelper::ToJson(items, true));
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].pos, items[0].pos);
  EXPECT_EQ((*back)[0].rot, items[0].rot);

  EXPECT_EQ(JsonHelper::ToJson(std::vector<Placement>{}, true), "{\n    \"Items\": []\n}");
  // The wrapper is required on reading: "Items" must hold an array, and a bare array without the
  // object around it is refused.
  EXPECT_FALSE(JsonHelper::FromJson<Placement>(R"({"Items":{}})"));
  EXPECT_FALSE(JsonHelper::FromJson<Placement>("[1,2]"));
}

TEST(JsonHelper, PrettyPrintIndentsEveryLevel) {
  std::vector<Highscore> items{{"a#1", "2", "3"}, {"b#2", "", ""}};
  // Each level adds four spaces, and the closing bracket returns to the indent of the line that
  // opened it. Empty strings are written out, not left out.
  EXPECT_EQ(JsonHelper::ToJson(items, true),
            "{\n"
            "    \"Items\": [\n"
            "        {\n"
            "            \"nickname\": \"a#1\",\n"
            "            \"money\": \"2\",\n"
            "            \"rank\": \"3\"\n"
            "        },\n"
            "        {\n"
            "            \"nickname\": \"b#2\",\n"
            "            \"money\": \"\",\n"
            "            \"rank\": \"\"\n"
            "        }\n"
            "    ]\n"
            "}");
}

}  // namespace
}  // namespace wompel
