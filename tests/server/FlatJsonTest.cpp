// The body reader must agree with a general JSON parser on every flat
// object: same acceptance, same decoded texts and integers.

#include "server/FlatJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>

namespace wompel::server {
namespace {
// Both readers take the same texts and yield the same members. The general
// parser has no limits, so bodies past ours are left out.
void expectAgreement(const std::string& text) {
  SCOPED_TRACE(::testing::PrintToString(text));
  FlatObject flat;
  const FlatResult r = parseFlatObject(text, flat);
  if (r == FlatResult::TooComplex) return;
  const auto general = nlohmann::json::parse(text, nullptr, false);
  const bool generalOk = !general.is_discarded() && general.is_object();
  ASSERT_EQ(r == FlatResult::Ok, generalOk);
  if (!generalOk) return;
  ASSERT_EQ(flat.size(), general.size());
  for (const auto& [key, v] : general.items()) {
    ASSERT_TRUE(flat.count(key)) << key;
    const FlatValue& f = flat.at(key);
    if (v.is_string()) {
      EXPECT_EQ(f.kind, FlatValue::Kind::Text);
      EXPECT_EQ(f.text, v.get<std::string>());
    } else if (v.is_number_integer() &&
               !(v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
      EXPECT_EQ(f.kind, FlatValue::Kind::Integer);
      EXPECT_EQ(f.integer, v.get<std::int64_t>());
    } else if (v.is_number()) {
      EXPECT_EQ(f.kind, FlatValue::Kind::OtherNumber);
    } else if (v.is_structured()) {
      EXPECT_EQ(f.kind, FlatValue::Kind::Nested);
    } else if (v.is_boolean()) {
      EXPECT_EQ(f.kind, FlatValue::Kind::Bool);
      EXPECT_EQ(f.boolean, v.get<bool>());
    } else {
      EXPECT_EQ(f.kind, FlatValue::Kind::Null);
    }
  }
}

TEST(FlatJson, AgreesWithGeneralParser) {
  const std::string cases[] = {
      R"({})",
      R"( { "a" : "b" , "n" : -12 } )",
      R"({"a":"\"\\\/\b\f\n\r\t"})",
      R"({"a":"\u00e4\u200b\ud83c\udf7a"})",
      "{\"a\":\"J\xC3\xB6rg \xF0\x9F\x8D\xBA\"}",
      R"({"n":0,"m":-0,"big":9223372036854775807,"neg":-9223372036854775808})",
      R"({"f":1.5,"e":1e3,"E":-2.5E-3})",
      R"({"t":true,"f":false,"z":null})",
      R"({"a":[],"b":{},"c":[1,"x",{"d":[true,null,-1.5e3]}],"e":"after"})",
      R"({"n":"text","n":[1]})",  // a nested repeat replaces a text
      R"({"a":[1,]})",
      R"({"a":[1 2]})",
      R"({"a":{"k"}})",
      R"({"a":{1:2}})",
      R"({"a":[})",
      R"({"a":["\ud800"]})",
      "{\"a\":[\"\xC3\x28\"]}",
      R"({"dup":"first","dup":"last"})",
      R"({"a":"\ud800"})",           // lone high surrogate
      R"({"a":"\udc00x"})",          // lone low surrogate
      R"({"a":"\u12"})",
      R"({"a":"\x"})",
      "{\"a\":\"raw\ttab\"}",
      "{\"a\":\"\xC3\x28\"}",        // broken sequence
      "{\"a\":\"\xC0\xAF\"}",        // overlong
      "{\"a\":\"\xED\xA0\x80\"}",    // encoded surrogate
      "{\"a\":\"\xF4\x90\x80\x80\"}",  // above U+10FFFF
      R"({"a":01})",
      R"({"a":1.})",
      R"({"a":.5})",
      R"({"a":-})",
      R"({"a":+1})",
      R"({"a":tru})",
      R"({"a":"b",})",
      R"({"a" "b"})",
      R"({"a":"b"} x)",
      R"({"a":"b")",
      R"({'a':'b'})",
      R"("text")",
      R"([1])",
      "",
      "{\"a\":\"unterminated",
  };
  for (const auto& text : cases) expectAgreement(text);
}

// Bodies as the game sends them, broken at random: flipped, dropped, doubled
// and inserted bytes, cut ends. Whatever comes out, both readers must agree.
TEST(FlatJson, AgreesWithGeneralParserOnDamagedBodies) {
  const std::string seeds[] = {
      R"({"apitoken":"T0k3n","nickname":"J\u00f6rg Ma\u00df","points":1500,"level":"Trier1","ghost":"[{\"x\":1.0,\"y\":-2.5e-3}]ROTATION[]WHEELS1SPOILER0EXHAUST2SKIN3"})",
      R"({"apitoken":"T","old":"a-b#12","new":"x\ud83c\udf7a","money":"-15","t":true,"f":false,"z":null,"n":[1,{"k":[]}]})",
  };
  // Bytes that matter to a JSON reader, including broken UTF-8 lead bytes.
  const std::string alphabet = std::string("{}[]:,\"\\u0123456789abcdefABCDEF-+.eE tnrfl") +
                               std::string("\x00\x1f\x7f\xc3\xa4\xed\xa0\xf0\x9f\xff", 10);
  std::mt19937 rng(20261223);
  const auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 20000 && !::testing::Test::HasFailure(); ++round) {
    std::string text = seeds[round % 2];
    for (std::size_t edits = 1 + pick(4); edits > 0; --edits) {
      const std::size_t at = pick(text.size() + 1);
      switch (pick(5)) {
        case 0:
          if (at < text.size()) text[at] = alphabet[pick(alphabet.size())];
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1 + pick(3));
          break;
        case 2:
          text.insert(at, 1, alphabet[pick(alphabet.size())]);
          break;
        case 3:
          text.insert(at, text.substr(at, 1 + pick(8)));
          break;
        default:
          text.resize(at);
          break;
      }
    }
    expectAgreement(text);
  }
}

TEST(FlatJson, HostileShapesAreRefusedWithoutBuildingThem) {
  FlatObject flat;
  // Depth: the limit itself passes, one more is refused, and so is a
  // body-sized tower of brackets (a recursive reader would overflow its stack).
  const auto tower = [](int depth) {
    const auto n = static_cast<std::size_t>(depth);
    return R"({"a":)" + std::string(n, '[') + std::string(n, ']') + "}";
  };
  ASSERT_EQ(parseFlatObject(tower(kMaxFlatDepth), flat), FlatResult::Ok);
  EXPECT_EQ(flat.at("a").kind, FlatValue::Kind::Nested);
  EXPECT_EQ(parseFlatObject(tower(kMaxFlatDepth + 1), flat), FlatResult::TooComplex);
  EXPECT_EQ(parseFlatObject(R"({"a":)" + std::string(4u << 20, '['), flat), FlatResult::TooComplex);

  // Members: the records have five; more than the limit are refused, while
  // one member repeated any number of times stays a single entry.
  std::string many = "{", repeated = "{";
  for (std::size_t i = 0; i <= kMaxFlatMembers; ++i) {
    many += (i ? ",\"" : "\"") + std::to_string(i) + "\":1";
    repeated += std::string(i ? "," : "") + R"("same":1)";
  }
  EXPECT_EQ(parseFlatObject(many + "}", flat), FlatResult::TooComplex);
  ASSERT_EQ(parseFlatObject(repeated + "}", flat), FlatResult::Ok);
  EXPECT_EQ(flat.size(), 1u);

  // Too large for 64 bits: still a number, but not an integer we can use.
  ASSERT_EQ(parseFlatObject(R"({"n":18446744073709551616})", flat), FlatResult::Ok);
  EXPECT_EQ(flat.at("n").kind, FlatValue::Kind::OtherNumber);
}

}  // namespace
}  // namespace wompel::server
