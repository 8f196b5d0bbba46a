// Hostile and broken requests: always a 4xx with a JSON error, never a crash,
// and the data stays as it was.

#include "ServerFixture.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;

class BadInput : public ServerTest {};

// Sends raw bytes and returns what the server answers until it closes, goes
// quiet or (with `until`) sends that text. Without `until` the client stops
// sending, so the server sees the end of the stream at once.
std::string rawExchange(int port, const std::string& bytes, const std::string& until = "") {
  RawConnection c(port);
  c.send(bytes);
  if (until.empty()) c.endSending();
  return c.receive(until);
}

TEST_F(BadInput, BrokenBodiesAndMembers) {
  const Player p = create("Opfer");
  setMoney(p, "321");
  const std::string tok = "\"apitoken\":\"" + kToken + "\"";
  const std::string nick = "\"nickname\":\"" + p.nickname + "\"";
  struct Case {
    const char* path;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"/api/v2/nickname", "", 400},
      {"/api/v2/nickname", "{", 400},
      {"/api/v2/nickname", "[1,2]", 400},
      {"/api/v2/nickname", "\"text\"", 400},
      {"/api/v2/nickname", "{" + tok + "}", 400},                     // no nickname
      {"/api/v2/nickname", "{" + tok + ",\"nickname\":5}", 400},      // not a text
      {"/api/v2/nickname", "{" + tok + ",\"nickname\":\"\"}", 400},   // empty
      {"/api/v2/nickname", "{" + tok + ",\"nickname\":\"a#b\"}", 400},
      {"/api/v2/nickname", "{" + tok + ",\"nickname\":\"tab\\there\"}", 400},
      {"/api/v2/nickname", "{" + tok + ",\"nickname\":\"nul\\u0000\"}", 400},
      {"/api/v2/nickname", "{" + tok + ",\"nickname\":\"zw\\u200bsp\"}", 400},
      {"/api/v2/nickname", "{" + tok + ",\"nickname\":\"" + std::string(33, 'x') + "\"}", 400},
      {"/api/v2/nickname", "{" + tok + ",\"nickname\":\"\xC3\x28\"}", 400},  // invalid UTF-8
      {"/api/v2/nickname/wompelcar/change", "{" + tok + ",\"old\":\"" + p.nickname + "\"}", 400},
      {"/api/v2/nickname/wompelcar/change", "{" + tok + ",\"old\":\"Nobody#1\",\"new\":\"x\"}", 404},
      {"/api/v2/highscore/wompelcar/money/update", "{" + tok + "," + nick + "}", 400},
      {"/api/v2/highscore/wompelcar/money/update", "{" + tok + "," + nick + ",\"money\":\"12a\"}", 400},
      {"/api/v2/highscore/wompelcar/money/update", "{" + tok + "," + nick + ",\"money\":\"\"}", 400},
      {"/api/v2/highscore/wompelcar/money/update", "{" + tok + "," + nick + ",\"money\":\"+5\"}", 400},
      {"/api/v2/highscore/wompelcar/money/update", "{" + tok + "," + nick + ",\"money\":1.5}", 400},
      {"/api/v2/highscore/wompelcar/money/update", "{" + tok + "," + nick + ",\"money\":null}", 400},
      {"/api/v2/highscore/wompelcar/money/update",
       "{" + tok + "," + nick + ",\"money\":\"99999999999999999999\"}", 400},
      {"/api/v2/highscore/wompelcar/money/update", "{" + tok + "," + nick + ",\"money\":18446744073709551615}", 400},
      {"/api/v2/highscore/wompelcar/money/update", "{" + tok + ",\"nickname\":\"Nobody#1\",\"money\":1}", 404},
      {"/api/v2/highscore/wompelcar", "{" + tok + "," + nick + ",\"points\":1,\"level\":\"Trier1\"}", 400},
      {"/api/v2/highscore/wompelcar", "{" + tok + "," + nick + ",\"points\":1,\"level\":\"../x\",\"ghost\":\"g\"}", 400},
      {"/api/v2/highscore/wompelcar", "{" + tok + "," + nick + ",\"points\":1,\"level\":\"\",\"ghost\":\"g\"}", 400},
      {"/api/v2/highscore/wompelcar",
       "{" + tok + "," + nick + ",\"points\":1,\"level\":\"" + std::string(65, 'L') + "\",\"ghost\":\"g\"}", 400},
      {"/api/v2/highscore/wompelcar", "{" + tok + "," + nick + ",\"points\":\"x\",\"level\":\"T1\",\"ghost\":\"g\"}", 400},
      {"/api/v2/highscore/wompelcar", "{" + tok + "," + nick + ",\"points\":1,\"level\":\"T1\",\"ghost\":7}", 400},
      {"/api/v2/highscore/wompelcar", std::string(100000, '['), 400},
  };
  for (const auto& c : cases) {
    auto r = post(c.path, c.body, {{"X-Player-Secret", p.secret}});
    SCOPED_TRACE(std::string(c.path) + " " + c.body.substr(0, 120));
    expectJsonError(r, c.status);
  }
  EXPECT_EQ(ranking(p.nickname)["me"]["money"], "321");
  EXPECT_EQ(ranking(p.nickname)["ranks"].size(), 1u);
}

TEST_F(BadInput, BadHeadersAndRoutes) {
  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"/api/v2/highscore/wompelcar/money/ranking", {}, 400},
      {"/api/v2/highscore/wompelcar/money/ranking", {{"nickname", ""}}, 400},
      {"/api/v2/highscore/wompelcar/money/ranking", {{"nickname", std::string(400, 'n')}}, 400},
      {"/api/v2/highscore/wompelcar/money/ranking", {{"nickname", "bad\xFF#1"}}, 400},
      {"/api/v2/highscore/wompelcar/money", {}, 400},
      {"/api/v2/highscore/wompelcar/ghost", {}, 400},
      {"/api/v2/highscore/wompelcar/ghost", {{"level", "a/b"}}, 400},
      {"/api/v2/highscore/wompelcar/ghost", {{"level", "' OR 1=1 --"}}, 400},
      {"/api/v2/unknown", {}, 404},
  };
  for (const auto& c : cases) expectJsonError(get(c.path, c.headers), c.status);
  // A GET on a POST route and a POST on a GET route.
  expectJsonError(get("/api/v2/nickname", {}), 404);
  expectJsonError(post("/api/v2/highscore/wompelcar/ghost", "{}"), 404);
}

TEST_F(BadInput, GarbageOnTheWireLeavesTheServerServing) {
  for (const std::string& junk : {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"),
                                 std::string("GET / HTTP/9.9\r\n\r\n"), std::string(70000, 'A') + "\r\n\r\n",
                                 std::string("POST /api/v2/nickname HTTP/1.1\r\nContent-Length: -5\r\n\r\n"),
                                 std::string("POST /api/v2/nickname HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n")}) {
    rawExchange(port, junk);
  }
  EXPECT_EQ(create("Weiter").nickname.substr(0, 7), "Weiter#");
}

// A body refused before it was read must not be taken for the next request
// on the connection: behind a proxy that would smuggle a request through.
// The server answers from the headers, then closes; the body sent after the
// reply never reaches it.
TEST_F(BadInput, UnreadBodiesAreNeverTakenForRequests) {
  const std::string smuggled = "GET /api/v2/smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string len = std::to_string(smuggled.size());
  struct Case {
    std::string head;
    const char* status;
  };
  const Case cases[] = {
      // A few KiB of gzip can unpack to gigabytes: compressed bodies are refused.
      {"POST /api/v2/nickname HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: " + len + "\r\n\r\n", "415"},
      // No length up front: the reader would not stop at any cap.
      {"POST /api/v2/nickname HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "411"},
      {"POST /api/v2/highscore/wompelcar HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", "413"},
      {"GET /api/v2/highscore/wompelcar/ghost HTTP/1.1\r\napitoken: wrong\r\nContent-Length: " + len + "\r\n\r\n",
       "401"},
  };
  for (const auto& [head, status] : cases) {
    SCOPED_TRACE(head);
    RawConnection c(port);
    c.send(head);
    const std::string reply = c.receive("}");
    EXPECT_EQ(reply.rfind(std::string("HTTP/1.1 ") + status, 0), 0u) << reply;
    EXPECT_NE(reply.find("\"success\":false"), std::string::npos) << reply;
    c.send(smuggled);
    EXPECT_TRUE(c.closedByServer());
  }
  // Each refused request is logged once it went out; the last one logged
  // means any smuggled one would have been too.
  ASSERT_TRUE(waitForLog("GET /api/v2/highscore/wompelcar/ghost 401")) << allLog();
  EXPECT_EQ(allLog().find("smuggled"), std::string::npos) << allLog();
}

// Names the game refuses before it sends them are refused here too, by the
// same rule, for whichever client sends them: the bots' name in any case and
// spacing, emoji, and more than 32 characters.
TEST_F(BadInput, NamesTheGameRefusesAreRefusedForRegistrationAndRename) {
  const Player p = create("Umbenannt");
  for (const std::string& name : std::vector<std::string>{"Wompel-Bot", "wompel -BOT", "W o m p e l - B o t", "Anna\U0001F37A",
                                 "Anna\U0001F1E9\U0001F1EA", std::string(33, 'x')}) {
    SCOPED_TRACE(name);
    expectJsonError(postJson("/api/v2/nickname", {{"nickname", name}}), 400);
    expectJsonError(postJson("/api/v2/nickname/wompelcar/change", {{"old", p.nickname}, {"new", name}}, p.secret), 400);
  }
  for (const std::string& name : {std::string(32, 'x'), std::string("Wompel-Bo"), std::string("Anna \xC2\xA9")}) {
    EXPECT_EQ(create(name).nickname.substr(0, name.size() + 1), name + "#");
  }
}

TEST_F(BadInput, QuotesAndSqlInNamesAreStoredAsText) {
  const std::vector<std::string> names = {
      "O'Brien", "\"quoted\"", "Robert'); DROP TABLE players;--", "x' OR '1'='1", "back\\slash", "%_*"};
  std::vector<Player> players;
  for (const auto& n : names) {
    players.push_back(create(n));
    ASSERT_EQ(players.back().nickname.substr(0, n.size() + 1), n + "#");
    ASSERT_EQ(setMoney(players.back(), "7")->status, 200);
  }
  const json r = ranking(players[2].nickname);
  EXPECT_EQ(r["ranks"].size(), names.size());
  EXPECT_EQ(r["me"]["nickname"], players[2].nickname);
  // "%_*" must not act as a pattern for anyone else.
  auto wild = get("/api/v2/highscore/wompelcar/money", {{"nickname", "%"}});
  expectJsonError(wild, 404);
  auto g = get("/api/v2/highscore/wompelcar/money", {{"nickname", players[5].nickname}});
  EXPECT_EQ(json::parse(g->body)["nickname"], players[5].nickname);
}

TEST_F(BadInput, OversizeBodiesAreRefused) {
  const Player p = create("Gross");
  // A small route refuses 20 KiB, the ghost routes take 4 MiB but not 9 MiB.
  json small = {{"apitoken", kToken}, {"nickname", std::string(20 << 10, 'a')}};
  expectJsonError(post("/api/v2/nickname", small.dump()), 413);

  const std::string bigGhost(4u << 20, 'g');
  EXPECT_EQ(saveLevel(p, 10, "Trier1", bigGhost)->status, 200);
  EXPECT_EQ(postHighscore(p, 10, "Trier1", bigGhost)->status, 200);
  // The refusal comes from the announced length, before any body is read.
  const std::string head = rawExchange(port,
                                       "POST /api/v2/highscore/wompelcar HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Content-Type: application/json\r\nContent-Length: 9437184\r\n\r\n",
                                       "}");
  EXPECT_EQ(head.rfind("HTTP/1.1 413", 0), 0u) << head;
  EXPECT_NE(head.find("\"error\""), std::string::npos) << head;

  const json stored = json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Trier1"}})->body);
  EXPECT_EQ(stored["points"], 10);
  EXPECT_EQ(stored["ghost"].get<std::string>().size(), bigGhost.size());
}

}  // namespace
}  // namespace wompel::server::testing
