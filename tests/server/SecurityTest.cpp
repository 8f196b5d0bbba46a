// API token, player secrets, rate limit and what the log may contain.

#include <fstream>

#include "ServerFixture.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;

// Leaves the server options as ServerTest sets them; the throttling test needs its own class
// because it changes them through adjust.
class Security : public ServerTest {};

TEST_F(Security, EveryRouteWantsTheToken) {
  const Player p = create("Tokenprobe");
  // The reading routes take the token as a header, so these lists hold only the other headers and
  // the loop adds a wrong token or none.
  const std::vector<std::pair<std::string, httplib::Headers>> gets = {
      {"/api/v2/highscore/wompelcar/money/ranking", {{"nickname", p.nickname}}},
      {"/api/v2/highscore/wompelcar/money", {{"nickname", p.nickname}}},
      {"/api/v2/highscore/wompelcar/ghost", {{"level", "Trier1"}}},
  };
  for (const auto& [path, headers] : gets) {
    expectJsonError(get(path, headers, false), 401);
    auto wrong = headers;
    // Same length as the real token with only the last character replaced, so a check of the
    // length or of a prefix alone would let it through and fail here.
    wrong.emplace("apitoken", kToken.substr(0, kToken.size() - 1) + "X");
    expectJsonError(client().Get(path, wrong), 401);
  }
  const std::vector<std::pair<std::string, json>> posts = {
      {"/api/v2/nickname", {{"nickname", "Neu"}}},
      {"/api/v2/nickname/wompelcar/change", {{"old", p.nickname}, {"new", "Neu"}}},
      {"/api/v2/highscore/wompelcar/money/update", {{"nickname", p.nickname}, {"money", "5"}}},
      {"/api/v2/highscore/wompelcar", {{"nickname", p.nickname}, {"points", 5}, {"level", "Trier1"}, {"ghost", "g"}}},
  };
  for (const auto& [path, body] : posts) {
    // The player's real secret goes along with each refused write, so the 401 can only come from
    // the token check.
    expectJsonError(postJson(path, body, p.secret, false), 401);
    json wrong = body;
    wrong["apitoken"] = "nope";
    expectJsonError(post(path, wrong.dump(), {{"X-Player-Secret", p.secret}}), 401);
    json notText = body;
    // A token of the wrong JSON type counts as a wrong token (401), not as a malformed body.
    notText["apitoken"] = 12;
    expectJsonError(post(path, notText.dump(), {{"X-Player-Secret", p.secret}}), 401);
    // The token belongs in the body of a POST; a header alone is not enough.
    expectJsonError(post(path, body.dump(), {{"apitoken", kToken}, {"X-Player-Secret", p.secret}}), 401);
  }
  // Nothing was changed by the refused writes.
  EXPECT_EQ(ranking(p.nickname)["me"]["money"], "0");
  // Still one player: the refused creation of "Neu" left no row behind.
  EXPECT_EQ(ranking(p.nickname)["ranks"].size(), 1u);
}

TEST_F(Security, WritesNeedThePlayersSecret) {
  const Player p = create("Besitzer");
  const Player other = create("Fremder");
  struct Write {
    const char* path;
    json body;
  };
  // The rename must stay last: the entries before it name p.nickname, which no longer exists once
  // the rename is accepted in the second loop.
  const Write writes[] = {
      {"/api/v2/highscore/wompelcar/money/update", {{"nickname", p.nickname}, {"money", "9000"}}},
      {"/api/v2/highscore/wompelcar/money/update",
       {{"nickname", p.nickname}, {"money", 9000}, {"level", "Trier1"}, {"ghost", "g"}}},
      {"/api/v2/highscore/wompelcar", {{"nickname", p.nickname}, {"points", 9000}, {"level", "Trier1"}, {"ghost", "g"}}},
      {"/api/v2/nickname/wompelcar/change", {{"old", p.nickname}, {"new", "Dieb"}}},
  };
  for (const auto& w : writes) {
    expectJsonError(postJson(w.path, w.body), 403);                       // no secret
    expectJsonError(postJson(w.path, w.body, other.secret), 403);         // someone else's
    // One character too many after the real secret: comparing only a prefix would accept it.
    expectJsonError(postJson(w.path, w.body, p.secret + "0"), 403);       // altered
  }
  EXPECT_EQ(ranking(p.nickname)["me"]["money"], "0");
  expectJsonError(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Nirgendwo1"}}), 404);

  // The same bodies now succeed, which shows that the 403s above came from the secret and not from
  // the content.
  for (const auto& w : writes) EXPECT_EQ(postJson(w.path, w.body, p.secret)->status, 200) << w.path;
  // After the rename the same secret still owns the player.
  const json me = ranking("Dieb#" + p.nickname.substr(p.nickname.find('#') + 1))["me"];
  // The 9000 was written under the old nickname and has moved along with the rename.
  EXPECT_EQ(me["money"], "9000");
  EXPECT_EQ(setMoney(Player{me["nickname"], p.secret}, "1")->status, 200);
}

TEST_F(Security, LogNamesRequestsButNoTokenOrSecret) {
  const Player p = create("Protokoll");
  setMoney(p, "12");
  ranking(p.nickname);
  // A decoded line break in a path must not start a forged line.
  get("/api/v2/x%0AGET%20/api/v2/nickname%20200", {});
  get("/api/v2/highscore/wompelcar/money", {{"nickname", p.nickname}}, false);
  // Each line is written after its reply, so lines of different requests may come in any order.
  EXPECT_TRUE(waitForLog("GET /api/v2/highscore/wompelcar/money 401")) << allLog();
  // The decoded line break is logged as "?" and %20 as a space, so the "200" here is still part of
  // the requested path and 404 is the real status.
  EXPECT_TRUE(waitForLog("GET /api/v2/x?GET /api/v2/nickname 200 404")) << allLog();
  EXPECT_TRUE(waitForLog("POST /api/v2/nickname 200")) << allLog();
  // Copied only after the waits, so the text surely holds the line of the creating request, whose
  // reply carried the secret.
  const std::string log = allLog();
  {
    // The server may still be appending lines after its replies, so walking the list needs the
    // lock.
    std::lock_guard lock(logMutex);
    for (const auto& line : logLines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  EXPECT_NE(log.find(" ms "), std::string::npos) << log;
  EXPECT_EQ(log.find(kToken), std::string::npos);
  EXPECT_EQ(log.find(p.secret), std::string::npos);
}

TEST_F(Security, OnlyTheSecretsHashIsStored) {
  const Player p = create("Tresor");
  server.stop();
  std::ifstream in(dir / "scores.db", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), {});
  // SQLite can keep committed rows in the write-ahead log before they reach the main file, so both
  // are searched; if the log does not exist, this adds nothing.
  std::ifstream wal(dir / "scores.db-wal", std::ios::binary);
  raw.append((std::istreambuf_iterator<char>(wal)), {});
  EXPECT_NE(raw.find("Tresor#"), std::string::npos);  // the file is what we think it is
  EXPECT_EQ(raw.find(p.secret), std::string::npos);
  startServer();
}

class RateLimited : public ServerTest {
  void adjust(ServerOptions& o) override {
    o.limitLoopback = true;
    o.rateBurst = 3;
    // At 0.01 per second a token takes 100 seconds to come back, so even a slow test run does not
    // refill the bucket between requests.
    o.ratePerSecond = 0.01;
  }
};

TEST_F(RateLimited, AnswersTooManyRequestsOnceTheBurstIsSpent) {
  // The 404 for an unknown player shows that these three requests got past the limiter; the fourth
  // finds the burst of 3 used up.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get("/api/v2/highscore/wompelcar/money", {{"nickname", "x#1"}})->status, 404);
  auto r = get("/api/v2/highscore/wompelcar/money", {{"nickname", "x#1"}});
  expectJsonError(r, 429);
  EXPECT_EQ(r->get_header_value("Retry-After"), "1");
}

TEST_F(Security, LoopbackIsNotThrottledByDefault) {
  // Far more requests than a small burst would cover; each must reach the lookup and get its 404
  // rather than a 429.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(get("/api/v2/highscore/wompelcar/money", {{"nickname", "x#1"}})->status, 404);
  }
}

}  // namespace
}  // namespace wompel::server::testing
