/*
 * Exercises the text form of a recorded track from the inside out: single numbers first, then JSON
 * lists of vectors and quaternions, then the record that carries the text, and last the joined
 * text with both lists and four equipment numbers. The writers return plain strings, while the
 * readers return a result that must be tested before its value or its error() is used. The two
 * random tests compare against std::from_chars and std::to_chars and use fixed seeds, so a failure
 * can be repeated with the same library.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "net/protocol/GhostJson.h"
#include "net/protocol/GhostText.h"

namespace wompel {
namespace {

TEST(GhostNumbers, FormsOfTheGhostFormat) {
  struct Case {
    float value;
    const char* text;
  };
  // Plain notation covers 0.0001 up to seven integer digits and has at least one decimal, so 3
  // gives "3.0"; outside that range comes a mantissa with a signed exponent of at least two
  // digits. Seven significant digits are kept: 1234567.8 rounds to 1234568.0 and 12345678 to
  // 1.234568E+07. Negative zero loses its sign. 0.99999999f is already 1.0f once stored as a
  // float, so its row expects "1.0".
  const Case cases[] = {
      {3.0f, "3.0"},          {-2.0f, "-2.0"},           {0.0f, "0.0"},          {-0.0f, "0.0"},
      {1.5e-5f, "1.5E-05"},   {-1e-5f, "-1E-05"},        {1.2e-30f, "1.2E-30"},  {0.0001f, "0.0001"},
      {0.1f, "0.1"},          {0.5f, "0.5"},             {-12.25f, "-12.25"},    {123.4567f, "123.4567"},
      {1234567.0f, "1234567.0"}, {1234567.8f, "1234568.0"}, {9999999.0f, "9999999.0"}, {12345678.0f, "1.234568E+07"},
      {3.4028235e38f, "3.402823E+38"}, {0.99999999f, "1.0"}, {9.9999999e-5f, "0.0001"}, {0.70710678f, "0.7071068"},
      {1e-45f, "1.401298E-45"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFloat(c.value), c.text) << c.value;
  // JSON has no literal for NaN or infinity, so both are written as zero and the list stays
  // readable.
  EXPECT_EQ(formatFloat(std::numeric_limits<float>::quiet_NaN()), "0.0");
  EXPECT_EQ(formatFloat(-std::numeric_limits<float>::infinity()), "0.0");
}

// The rounded digits must match the standard library's 7-digit rounding
// across the magnitudes a track produces.
TEST(GhostNumbers, RoundsToSevenSignificantDigitsLikeTheStandardLibrary) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> mantissa(1.0f, 10.0f);
  // Powers from -8 to 8 reach past both ends of the plain notation, so the exponent form is
  // compared as well.
  std::uniform_int_distribution<int> exponent(-8, 8);
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    float v = mantissa(rng) * std::pow(10.0f, static_cast<float>(exponent(rng)));
    if (i % 2) v = -v;
    std::string mine = formatFloat(v);
    float parsedMine = 0;
    // A text that does not parse must stop the test here, since parsedMine would stay 0 and the
    // comparison below would mean nothing.
    ASSERT_EQ(std::from_chars(mine.data(), mine.data() + mine.size(), parsedMine).ec, std::errc()) << mine;
    char ref[32];
    // Precision 6 counts digits after the point, so with the one before it the reference has
    // seven. to_chars adds no terminator; r.ptr marks the end.
    auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::scientific, 6);
    float parsedRef = 0;
    std::from_chars(ref, r.ptr, parsedRef);
    // The parsed values are compared because the texts differ in form, such as "3.0" against
    // "3.000000e+00". The counter rises only on a mismatch, so the first four are printed and the
    // rest are just counted for the final check.
    if (parsedMine != parsedRef && ++mismatches < 5) ADD_FAILURE() << v << ": " << mine << " vs " << std::string(ref, r.ptr);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(GhostLists, WritesCompactObjectsInMemberOrder) {
  std::vector<Vec3> positions{{3, -2, 0}, {1.5f, 0.25f, 1e-5f}};
  std::vector<Quat> rotations{{0, 0, 0.5f, -0.75f}};
  EXPECT_EQ(writeVec3List(positions), R"([{"x":3.0,"y":-2.0,"z":0.0},{"x":1.5,"y":0.25,"z":1E-05}])");
  EXPECT_EQ(writeQuatList(rotations), R"([{"x":0.0,"y":0.0,"z":0.5,"w":-0.75}])");
  EXPECT_EQ(writeVec3List({}), "[]");
}

TEST(GhostLists, ReaderAcceptsAnyJsonNumberAndMemberOrder) {
  auto v = readVec3List(R"( [ {"z":-0,"y":2E+2,"x":1.25e-1} , {"x":-7,"y":0.5,"z":1} ] )");
  ASSERT_TRUE(v) << v.error();
  ASSERT_EQ(v->size(), 2u);
  EXPECT_EQ((*v)[0], (Vec3{0.125f, 200.0f, 0.0f}));
  EXPECT_EQ((*v)[1], (Vec3{-7, 0.5f, 1}));
  // A number too small for a float reads as zero, whereas one too large, such as 1e99, is rejected
  // in the test of bad lists.
  auto tiny = readVec3List(R"([{"x":1e-300,"y":0,"z":0}])");
  ASSERT_TRUE(tiny) << tiny.error();
  EXPECT_EQ((*tiny)[0].x, 0.0f);
}

// The list reader parses numbers itself; it must agree with the standard
// library on every number our writer produces and on longer forms from others.
TEST(GhostLists, ReaderAgreesWithTheStandardLibraryOnEveryNumber) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> mantissa(-10.0f, 10.0f);
  std::uniform_int_distribution<int> exponent(-12, 12);
  std::vector<Vec3> values;
  for (int i = 0; i < 30000; ++i) {
    auto v = [&] { return mantissa(rng) * std::pow(10.0f, static_cast<float>(exponent(rng))); };
    // A braced list evaluates its calls from left to right, so the random draws reach x, y and z
    // in a fixed order.
    values.push_back({v(), v(), v()});
  }
  std::string text = writeVec3List(values);
  // Adds one more object behind the closing bracket, then removes that bracket and appends a new
  // one. Searching for the first "]" is enough because the objects contain none. The added numbers
  // have more digits than a 64-bit integer holds, or lie below the smallest float.
  text += R"(,{"x":0.12345678901234567890123,"y":123456789012345678901234,"z":-1.5e-50})";
  text.erase(text.find("]"), 1);
  text += "]";
  auto back = readVec3List(text);
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), values.size() + 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      float original = axis == 0 ? values[i].x : axis == 1 ? values[i].y : values[i].z;
      float read = axis == 0 ? (*back)[i].x : axis == 1 ? (*back)[i].y : (*back)[i].z;
      // The expected value comes from the written text and not from the original, because seven
      // digits do not always restore a float exactly. Against that text the reader has to match to
      // the last bit.
      std::string written = formatFloat(original);
      float expected = 0;
      std::from_chars(written.data(), written.data() + written.size(), expected);
      ASSERT_EQ(read, expected) << written;
    }
  }
  EXPECT_FLOAT_EQ(back->back().x, 0.12345678f);
  EXPECT_FLOAT_EQ(back->back().y, 1.2345679e23f);
  EXPECT_EQ(back->back().z, 0.0f);
}

TEST(GhostLists, ReaderRejectsWhatIsNotAListOfSamples) {
  // The list reader is strict where the record reader is lenient: a missing, unknown or repeated
  // member fails the whole list. So do a quoted number, a value beyond the float range, a trailing
  // comma and a list that is not closed.
  const char* bad[] = {
      "",
      "{}",
      "[1]",
      R"([{"x":1,"y":2}])",
      R"([{"x":1,"y":2,"z":3,"q":4}])",
      R"([{"x":1,"x":2,"y":2,"z":3}])",
      R"([{"x":"1","y":2,"z":3}])",
      R"([{"x":1e99,"y":2,"z":3}])",
      R"([{"x":1,"y":2,"z":3},])",
      R"([{"x":1,"y":2,"z":3}]x)",
      R"([{"x":1,"y":2,"z":3})",
  };
  for (const char* text : bad) EXPECT_FALSE(readVec3List(text)) << text;
  // Three members make a valid vector but not a quaternion, which also needs w.
  EXPECT_FALSE(readQuatList(R"([{"x":0,"y":0,"z":0}])"));
}

TEST(GhostRecord, RoundTripKeepsMemberOrderAndTheGhostText) {
  Ghost g{true, "Fahrer#42", 3100, R"([{"x":1.0,"y":2.0,"z":0.0}]ROTATION[]WHEELS1SPOILER2EXHAUST3SKIN0)"};
  std::string text = writeGhostRecord(g);
  // rfind with start position 0 can match only at the beginning, so this tests the prefix. The
  // quotes inside the ghost text must appear escaped, as it travels as a JSON string.
  EXPECT_EQ(text.rfind(R"({"success":true,"nickname":"Fahrer#42","points":3100,"ghost":"[{\"x\":1.0,)", 0), 0u)
      << text;
  auto back = readGhostRecord(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(back->success);
  EXPECT_EQ(back->nickname, g.nickname);
  EXPECT_EQ(back->points, g.points);
  EXPECT_EQ(back->ghost, g.ghost);
  EXPECT_FALSE(readGhostRecord("not json"));
}

TEST(GhostText, ThreeSamplesRoundTrip) {
  std::vector<Vec3> positions{{3, -2, 0}, {3.5f, -1.75f, 0}, {4.125f, -1.5f, 0}};
  std::vector<Quat> rotations{Quat::fromZDegrees(0), Quat::fromZDegrees(10), Quat::fromZDegrees(-20)};
  std::string text = buildGhostText(positions, rotations, 2, 1, 3, 0);
  EXPECT_EQ(text.substr(0, text.find("ROTATION")),
            R"([{"x":3.0,"y":-2.0,"z":0.0},{"x":3.5,"y":-1.75,"z":0.0},{"x":4.125,"y":-1.5,"z":0.0}])");
  EXPECT_EQ(text.substr(text.find("WHEELS")), "WHEELS2SPOILER1EXHAUST3SKIN0");
  EXPECT_EQ(text.find(' '), std::string::npos);

  auto track = parseGhostText(text);
  ASSERT_TRUE(track) << track.error();
  // These coordinates need fewer than seven digits, so they return exactly; the sines and cosines
  // of the rotations are rounded and are compared with a tolerance.
  EXPECT_EQ(track->positions, positions);
  ASSERT_EQ(track->rotations.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(track->rotations[i].z, rotations[i].z, 1e-6f);
    EXPECT_NEAR(track->rotations[i].w, rotations[i].w, 1e-6f);
  }
  EXPECT_EQ(track->equipment, (GhostEquipment{2, 1, 3, 0}));
  EXPECT_FALSE(track->reload);
}

TEST(GhostText, EquipmentIsTakenByPositionWhateverTheWords) {
  // The capital words only separate the pieces. Cut at them, the text yields two lists and then 2,
  // 1, 3, 0, which fill the equipment in that order even though SKIN stands first here.
  auto track = parseGhostText(R"([{"x":1,"y":2,"z":0}]SKIN[{"x":0,"y":0,"z":0,"w":1}]ROTATION2EXHAUST1WHEELS3SPOILER0)");
  ASSERT_TRUE(track) << track.error();
  EXPECT_EQ(track->equipment, (GhostEquipment{2, 1, 3, 0}));
  ASSERT_EQ(track->positions.size(), 1u);
}

TEST(GhostText, EmptyListsAndTheReloadCase) {
  auto empty = parseGhostText("[]ROTATION[]WHEELS1SPOILER0EXHAUST2SKIN3");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->positions.empty());
  EXPECT_EQ(empty->equipment, (GhostEquipment{1, 0, 2, 3}));
  EXPECT_FALSE(empty->reload);

  // Empty lists alone do not ask for a reload: the text above has four equipment numbers and
  // leaves the flag off. Here only two pieces exist and the positions are empty, so the flag is
  // set and equipment stays unset.
  auto reload = parseGhostText("[]ROTATION[]");
  ASSERT_TRUE(reload) << reload.error();
  EXPECT_TRUE(reload->reload);
  EXPECT_FALSE(reload->equipment);
  EXPECT_TRUE(reload->positions.empty());

  // Two lists without equipment are read; only the empty ghost asks for a reload.
  auto bare = parseGhostText(R"([{"x":1,"y":2,"z":0}]ROTATION[{"x":0,"y":0,"z":0,"w":1}])");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->reload);
  EXPECT_FALSE(bare->equipment);
  EXPECT_EQ(bare->positions.size(), 1u);
}

TEST(GhostText, EachFailureCaseIsAnError) {
  struct Case {
    const char* text;
    const char* inError;
  };
  // Two pieces or six are accepted, and empty ones between words are not counted, so
  // "ROTATIONWHEELS" has 0. Messages number pieces from zero: positions 0, rotations 1, wheels 2,
  // spoiler 3, exhaust 4, skin 5. Equipment must be a whole number that fits, and both lists must
  // have the same length.
  const Case cases[] = {
      {"", "0 pieces"},
      {"ROTATIONWHEELS", "0 pieces"},
      {"[]", "1 pieces"},
      {"[]ROTATION[]WHEELS1", "3 pieces"},
      {"[]ROTATION[]WHEELS1SPOILER2EXHAUST3", "5 pieces"},
      {"[]ROTATION[]WHEELS1SPOILERxEXHAUST3SKIN0", "piece 3"},
      {"[]ROTATION[]WHEELS1SPOILER2EXHAUST3SKIN0.5", "piece 5"},
      {"[]ROTATION[]WHEELS99999999999SPOILER2EXHAUST3SKIN0", "piece 2"},
      {"[{}]ROTATION[]WHEELS1SPOILER2EXHAUST3SKIN0", "positions"},
      {"[]ROTATION{}WHEELS1SPOILER2EXHAUST3SKIN0", "rotations"},
      {R"([{"x":1,"y":2,"z":0}]ROTATION[]WHEELS1SPOILER2EXHAUST3SKIN0)", "1 positions but 0 rotations"},
  };
  for (const Case& c : cases) {
    auto t = parseGhostText(c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_NE(t.error().find(c.inError), std::string::npos) << c.text << " -> " << t.error();
  }
}

}  // namespace
}  // namespace wompel
