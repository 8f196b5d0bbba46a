/*
 * Checks the bytes that leave for the score server and the text taken from its replies, without
 * any network. The builders return a plain ScoreRequest, so the tests compare its method, path,
 * headers, body and timeout directly. GET requests carry token and arguments as headers, while
 * POST requests put both in a JSON body. In either form player texts are transliterated and the
 * token keeps its umlaut and space. The reply tests feed in literal server answers and compare the
 * nickname or record that comes out.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/protocol/ReplyText.h"
#include "net/protocol/ScoreRequests.h"

namespace wompel {
namespace {

// A token that would change if it were transliterated or had spaces dropped.
constexpr std::string_view kToken = "T\xC3\xA4 k";

// Vectors compare element by element, so this order is part of the expectation. The request's own
// value comes last, which is why later tests read it with headers.back().
std::vector<HttpHeader> getHeaders(std::string_view name, std::string value) {
  return {{"apitoken", std::string(kToken)}, {"Cache-Control", "no-cache"}, {std::string(name), std::move(value)}};
}
const std::vector<HttpHeader> kPostHeaders{{"Content-Type", "application/json"}};

TEST(ScoreRequests, GetRequestsCarryTheTokenAndTheTransliteratedValueInHeaders) {
  auto range = buildGetHighscoreRange(kToken, "J\xC3\xB6rg Ma\xC3\x9F#7");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->method, HttpMethod::Get);
  EXPECT_EQ(range->path, "highscore/wompelcar/money/ranking");
  EXPECT_EQ(range->headers, getHeaders("nickname", "JoergMass#7"));
  EXPECT_EQ(range->body, "");
  EXPECT_EQ(range->timeoutSeconds, 0);
  EXPECT_FALSE(range->errorStatusFails);

  // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
  // and the b and e of "ber" are hex digits.
  ScoreRequest money = buildGetMoney(kToken, "\xC3\x9C" "ber Mut#3");
  EXPECT_EQ(money.path, "highscore/wompelcar/money");
  EXPECT_EQ(money.headers, getHeaders("nickname", "UeberMut#3"));

  ScoreRequest ghost = buildGetGhostForLevel(kToken, "Saarbr\xC3\xBC" "cken1");
  EXPECT_EQ(ghost.path, "highscore/wompelcar/ghost");
  EXPECT_EQ(ghost.headers, getHeaders("level", "Saarbruecken1"));
  // The ghost request differs from the range request above: it sets a 60 second timeout and lets
  // an error status count as failure.
  EXPECT_EQ(ghost.timeoutSeconds, 60);
  EXPECT_TRUE(ghost.errorStatusFails);

  // The asker, transliterated like every nickname, as one header more; control characters dropped.
  ScoreRequest asked = buildGetGhostForLevel(kToken, "Brauerei1", "J\xC3\xB6rg Ma\xC3\x9F#7\r\nX: y");
  std::vector<HttpHeader> want = getHeaders("level", "Brauerei1");
  want.push_back({"asker", "JoergMass#7X:y"});
  EXPECT_EQ(asked.headers, want);
}

TEST(ScoreRequests, RankingKeyEdgeCases) {
  struct Case {
    const char* nickname;
    const char* key;
  };
  // Dots and underscores stay in the name, and a second # ends the key. A dash splits the name
  // instead: in "a-b#12" the # moves to where the dash was, and b and 12 join behind it.
  const Case cases[] = {{"ab.cd_ef#9", "ab.cd_ef#9"}, {"x#1#2", "x#1"}, {"a-b#12", "a#b12"}};
  for (const Case& c : cases) {
    auto r = buildGetHighscoreRange(kToken, c.nickname);
    ASSERT_TRUE(r) << c.nickname;
    EXPECT_EQ(r->headers.back().value, c.key) << c.nickname;
  }
  // Without a ranking key there is no request at all, so the result is empty and must be tested
  // before use.
  EXPECT_FALSE(buildGetHighscoreRange(kToken, "ohneRaute"));
  EXPECT_FALSE(buildGetHighscoreRange(kToken, ""));
}

TEST(ScoreRequests, PostBodiesAreCompactRecordsWithTransliteratedTexts) {
  struct Case {
    ScoreRequest request;
    const char* path;
    std::string body;
  };
  // Raw strings do not process escapes, so the two UTF-8 bytes of ä sit in an ordinary literal
  // between raw pieces.
  const std::string token = R"("apitoken":"T)" "\xC3\xA4" R"( k")";
  // Bodies are compared as whole strings, so member order and number format count: the money
  // update sends "1500" in quotes, the highscore post sends 1500 bare to the same path.
  const Case cases[] = {
      {buildPostCreateUser(kToken, "J\xC3\xB6rg Ma\xC3\x9F"), "nickname", "{" + token + R"(,"nickname":"JoergMass"})"},
      {buildPostChangeUsername(kToken, "J\xC3\xB6rg Ma\xC3\x9F#7", "\xC3\x84rger"), "nickname/wompelcar/change",
       "{" + token + R"(,"old":"JoergMass#7","new":"Aerger"})"},
      {buildPostUpdateMoney(kToken, "J\xC3\xB6rg Ma\xC3\x9F#7", 1500), "highscore/wompelcar/money/update",
       "{" + token + R"(,"nickname":"JoergMass#7","money":"1500"})"},
      {buildPostUpdateMoney(kToken, "a#1", -30), "highscore/wompelcar/money/update",
       "{" + token + R"(,"nickname":"a#1","money":"-30"})"},
      {buildPostPostHighscore(kToken, "J\xC3\xB6rg Ma\xC3\x9F#7", 1500, "Saarbr\xC3\xBC" "cken1", "[]ROTATION[]"),
       "highscore/wompelcar/money/update",
       "{" + token + R"(,"nickname":"JoergMass#7","money":1500,"level":"Saarbruecken1","ghost":"[]ROTATION[]"})"},
      {buildPostSaveScoreForLevel(kToken, "a b#1", 7, "Brauerei", "[] ROTATION[]"), "highscore/wompelcar",
       "{" + token + R"(,"nickname":"ab#1","points":7,"level":"Brauerei","ghost":"[]ROTATION[]"})"},
      // The race's inputs follow the record's own members, which stay as older servers know them.
      {buildPostSaveScoreForLevel(kToken, "a#1", 7, "Brauerei", "[]ROTATION[]", "1;x=\"y\""), "highscore/wompelcar",
       "{" + token + R"(,"nickname":"a#1","points":7,"level":"Brauerei","ghost":"[]ROTATION[]","inputs":"1;x=\"y\""})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.request.method, HttpMethod::Post) << c.path;
    EXPECT_EQ(c.request.path, c.path);
    EXPECT_EQ(c.request.headers, kPostHeaders) << c.path;
    EXPECT_EQ(c.request.body, c.body);
    EXPECT_EQ(c.request.timeoutSeconds, 0) << c.path;
  }
}

TEST(ScoreRequests, HeaderValuesCannotStartAnotherHeader) {
  ScoreRequest r = buildGetMoney(kToken, "a\r\nX-Evil: 1#2");
  EXPECT_EQ(r.headers.back().value, "aX-Evil:1#2");
  // The explicit length 3 keeps the NUL inside the view; built from a plain C string it would end
  // after L.
  ScoreRequest g = buildGetGhostForLevel("tok\n", std::string_view("L\0x", 3));
  EXPECT_EQ(g.headers.front().value, "tok");
  EXPECT_EQ(g.headers.back().value, "Lx");
}

TEST(ScoreRequests, UrlJoinsBaseAndPathWithOneSlash) {
  ScoreRequest r = buildGetGhostForLevel(kToken, "L");
  EXPECT_EQ(requestUrl("http://127.0.0.1:8080/api/v2/", r), "http://127.0.0.1:8080/api/v2/highscore/wompelcar/ghost");
  EXPECT_EQ(requestUrl("http://127.0.0.1:8080/api/v2", r), "http://127.0.0.1:8080/api/v2/highscore/wompelcar/ghost");
}

TEST(ReplyText, CreateUserReplyLosesFormatCharacters) {
  struct Case {
    const char* reply;
    const char* nickname;
  };
  // In the stray-byte case, removing the inner E2 80 8B leaves E2, 80 and 8B side by side, a new
  // zero-width space that has to go too.
  const Case cases[] = {
      {"name#12\xE2\x80\x8B", "name#12"},                        // zero-width space
      {"\xEF\xBB\xBFna\xC2\xADme#1\xE2\x80\x8D", "name#1"},      // BOM, soft hyphen, zero-width joiner
      {"J\xC3\xB6rg#7 \xE2\x80\x8B\n", "J\xC3\xB6rg#7 \n"},       // other characters stay
      {"a\xFF#1", "a\xFF#1"},                                    // invalid UTF-8 passes through
      {"a\xE2\xE2\x80\x8B\x80\x8B#1", "a#1"},  // stray bytes that join into a new one once it goes
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nicknameFromCreateUserReply(c.reply), c.nickname) << c.reply;
}

TEST(ReplyText, ChangeNameReplyDeletionsRunInOrder) {
  struct Case {
    const char* reply;
    const char* nickname;
  };
  const Case cases[] = {
      {R"({"nickname":"name\u200b#12"})", "name#12"},
      {R"({"nickname":"name#12"})", "name#12"},
      // The escape goes first, so a prefix split by it is still removed.
      {R"({"nick\u200bname":"x#1"})", "x#1"},
      {"name#12", "name#12"},
      {R"({"error":"nope"})", R"({"error":"nope)"},
  };
  for (const Case& c : cases) EXPECT_EQ(nicknameFromChangeUsernameReply(c.reply), c.nickname) << c.reply;
}

TEST(ReplyText, HighscorePostReplyDropsTheEscapedZeroWidthSpace) {
  EXPECT_EQ(cleanHighscorePostReply(R"({"nickname":"a\u200b#1\u200b"})"), R"({"nickname":"a#1"})");
  auto h = readHighscorePostReply(R"({"nickname":"a\u200b#1","money":1500,"rank":"2"})");
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->nickname, "a#1");
  // The reply holds money as a JSON number, yet it is read back as text.
  EXPECT_EQ(h->money, "1500");
  EXPECT_FALSE(readHighscorePostReply("<html>404</html>"));
}

}  // namespace
}  // namespace wompel
