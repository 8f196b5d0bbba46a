// Happy paths of every route in the exact forms the game sends and reads.

#include <regex>

#include "net/protocol/TextRules.h"
#include "ServerFixture.h"
#include "server/GhostSource.h"
#include "server/StoreFactory.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;

class Routes : public ServerTest {};

std::string suffixOf(const std::string& nickname) { return nickname.substr(nickname.find('#') + 1); }

TEST_F(Routes, CreateAnswersPlainNicknameAndSecretHeader) {
  auto r = postJson("/api/v2/nickname", {{"nickname", "JoergMass"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(std::regex_match(r->body, std::regex("JoergMass#[0-9]{4}"))) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
  EXPECT_TRUE(std::regex_match(r->get_header_value("X-Player-Secret"), std::regex("[0-9a-f]{64}")));

  // Same name again: another suffix, another secret.
  auto second = create("JoergMass");
  EXPECT_NE(second.nickname, r->body);
  EXPECT_NE(second.secret, r->get_header_value("X-Player-Secret"));
}

TEST_F(Routes, ChangeNameKeepsSuffixWhenFreeAndAnswersObject) {
  const Player p = create("Alt");
  auto r = postJson("/api/v2/nickname/wompelcar/change", {{"old", p.nickname}, {"new", "Neu"}}, p.secret);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->body, "{\"nickname\":\"Neu#" + suffixOf(p.nickname) + "\"}");

  // The old name is free again; the renamed player keeps its money row.
  EXPECT_EQ(get("/api/v2/highscore/wompelcar/money", {{"nickname", p.nickname}})->status, 404);
  EXPECT_EQ(get("/api/v2/highscore/wompelcar/money", {{"nickname", "Neu#" + suffixOf(p.nickname)}})->status, 200);
}

TEST_F(Routes, ChangeNameTakesNewSuffixWhenNicknameOrKeyIsTaken) {
  const Player c = create("Carl");
  const std::string sc = suffixOf(c.nickname);
  const std::int64_t suffix = std::stoll(sc);
  // Occupy "Anna#<c's suffix>" and, through another player's ranking key,
  // "Do#<c's suffix>" ("Do-#s" has the key "Do#s").
  server.stop();
  {
    const auto store = openStore(database.location());
    ASSERT_TRUE(store->createPlayer("Anna", suffix, "Anna#" + sc, "Anna#" + sc, ""));
    ASSERT_TRUE(store->createPlayer("Do-", suffix, "Do-#" + sc, *rankingKey("Do-#" + sc), ""));
  }
  startServer();

  std::string current = c.nickname;
  for (const std::string name : {"Anna", "Do"}) {
    auto r = postJson("/api/v2/nickname/wompelcar/change", {{"old", current}, {"new", name}}, c.secret);
    ASSERT_EQ(r->status, 200) << r->body;
    current = json::parse(r->body)["nickname"];
    EXPECT_EQ(current.substr(0, name.size() + 1), name + "#");
    EXPECT_NE(current, name + "#" + sc);
  }
  // Renaming to the name it already has changes nothing.
  auto same = postJson("/api/v2/nickname/wompelcar/change", {{"old", current}, {"new", "Do"}}, c.secret);
  EXPECT_EQ(json::parse(same->body)["nickname"], current);
}

TEST_F(Routes, ExtraMembersAreIgnoredEvenWhenNested) {
  auto r = postJson("/api/v2/nickname", {{"nickname", "Extra"}, {"client", {{"version", 2}}}, {"tags", {1, 2}}});
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->body.substr(0, 6), "Extra#");
  // A nested value where a text belongs is still refused.
  expectJsonError(postJson("/api/v2/nickname", {{"nickname", {"x"}}}), 400);
}

TEST_F(Routes, MoneyArrivesAsTextAndAsNumberOnTheSamePath) {
  const Player p = create("Geld");
  auto asText = setMoney(p, "1500");
  ASSERT_EQ(asText->status, 200) << asText->body;
  EXPECT_EQ(asText->body, "{\"nickname\":\"" + p.nickname + "\",\"money\":\"1500\",\"rank\":\"1\"}");

  auto asNumber = postHighscore(p, 2300);
  ASSERT_EQ(asNumber->status, 200) << asNumber->body;
  EXPECT_EQ(json::parse(asNumber->body)["money"], "2300");

  auto negative = setMoney(p, "-5");
  ASSERT_EQ(negative->status, 200) << negative->body;
  EXPECT_EQ(json::parse(negative->body)["money"], "-5");
}

TEST_F(Routes, MoneyGetGivesHighscoreOrNotFound) {
  const Player p = create("Fritz");
  setMoney(p, "42");
  auto r = get("/api/v2/highscore/wompelcar/money", {{"nickname", p.nickname}});
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"nickname\":\"" + p.nickname + "\",\"money\":\"42\",\"rank\":\"1\"}");
  expectJsonError(get("/api/v2/highscore/wompelcar/money", {{"nickname", "Nobody#1"}}), 404);
}

TEST_F(Routes, RankingReplyForm) {
  const Player a = create("Erster");
  const Player b = create("Zweiter");
  setMoney(a, "900");
  setMoney(b, "100");
  auto r = get("/api/v2/highscore/wompelcar/money/ranking", {{"nickname", b.nickname}});
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"ranks\":[{\"nickname\":\"" + a.nickname + "\",\"money\":\"900\",\"rank\":\"1\"},"
                     "{\"nickname\":\"" + b.nickname + "\",\"money\":\"100\",\"rank\":\"2\"}],"
                     "\"me\":{\"nickname\":\"" + b.nickname + "\",\"money\":\"100\",\"rank\":\"2\"}}");

  // An unknown requester still gets the list, just without "me".
  const json anon = ranking("Unbekannt#1");
  EXPECT_EQ(anon["ranks"].size(), 2u);
  EXPECT_FALSE(anon.contains("me"));
}

TEST_F(Routes, LevelScoreKeepsBestAndGhostComesBackUnchanged) {
  const Player p = create("Geist");
  // Quotes, backslashes, umlauts, an emoji and JSON-looking text: all opaque.
  const std::string ghost1 = R"([{"x":1.0,"y":-2.0,"z":0.0}]ROTATION[{"x":0.0,"y":0.0,"z":0.1,"w":1.0}])"
                             "WHEELS1SPOILER2EXHAUST3SKIN0 \"\\ äöü \xF0\x9F\x8D\xBA";
  const std::string ghost2 = "[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN1";

  auto first = saveLevel(p, 500, "Trier1", ghost1);
  ASSERT_EQ(first->status, 200) << first->body;
  EXPECT_EQ(first->body, "{\"nickname\":\"" + p.nickname + "\",\"money\":\"500\",\"rank\":\"1\"}");
  // A worse run keeps the stored best and its ghost.
  auto worse = saveLevel(p, 300, "Trier1", ghost2);
  EXPECT_EQ(json::parse(worse->body)["money"], "500");

  auto g = get("/api/v2/highscore/wompelcar/ghost", {{"level", "Trier1"}});
  ASSERT_EQ(g->status, 200) << g->body;
  const json ghost = json::parse(g->body);
  EXPECT_EQ(g->body.substr(0, 16), "{\"success\":true,");
  EXPECT_EQ(ghost["nickname"], p.nickname);
  EXPECT_EQ(ghost["points"], 500);
  EXPECT_EQ(ghost["ghost"].get<std::string>(), ghost1);

  // A better run replaces both.
  saveLevel(p, 800, "Trier1", ghost2);
  const json better = json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Trier1"}})->body);
  EXPECT_EQ(better["points"], 800);
  EXPECT_EQ(better["ghost"], ghost2);

  // Levels are separate; one with neither runs nor a bot answers 404 with a JSON error.
  expectJsonError(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Atlantis1"}}), 404);
}

TEST_F(Routes, LevelRankCountsOtherPlayersBests) {
  const Player a = create("A1");
  const Player b = create("B2");
  const Player c = create("C3");
  saveLevel(a, 700, "Mainz1", "g");
  saveLevel(b, 900, "Mainz1", "g");
  auto r = saveLevel(c, 700, "Mainz1", "g");  // ties with a, who was first
  EXPECT_EQ(json::parse(r->body)["rank"], "3");
  EXPECT_EQ(json::parse(saveLevel(a, 10, "Mainz1", "g")->body)["rank"], "2");
}

// A level without a shipped bot run, so the added source is the only one.
TEST_F(Routes, GhostSourcesAreAskedInOrder) {
  struct Bot : GhostSource {
    std::optional<GhostRun> ghostFor(std::string_view level) override {
      if (level != "Probestrecke1") return std::nullopt;
      return GhostRun{"Bot#0", 123, "[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0"};
    }
  };
  server.stop();
  server.addGhostSource(std::make_shared<Bot>());
  startServer();
  const json bot = json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Probestrecke1"}})->body);
  EXPECT_EQ(bot["nickname"], "Bot#0");
  EXPECT_EQ(bot["points"], 123);
  // A stored run comes before the bot.
  const Player p = create("Mensch");
  saveLevel(p, 50, "Probestrecke1", "echt");
  const json human = json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Probestrecke1"}})->body);
  EXPECT_EQ(human["ghost"], "echt");
}

}  // namespace
}  // namespace wompel::server::testing
