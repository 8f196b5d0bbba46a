// The body reader must agree with a general JSON parser on every flat
// object: same acceptance, same decoded texts and integers.

#include "server/FlatJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace wompel::server {
namespace {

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
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    FlatObject flat;
    const FlatResult r = parseFlatObject(text, flat);
    const auto general = nlohmann::json::parse(text, nullptr, false);
    const bool generalOk = !general.is_discarded() && general.is_object();
    ASSERT_EQ(r == FlatResult::Ok, generalOk);
    if (!generalOk) continue;
    ASSERT_EQ(flat.size(), general.size());
    for (const auto& [key, v] : general.items()) {
      const FlatValue& f = flat.at(key);
      if (v.is_string()) {
        EXPECT_EQ(f.kind, FlatValue::Kind::Text);
        EXPECT_EQ(f.text, v.get<std::string>());
      } else if (v.is_number_integer()) {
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
