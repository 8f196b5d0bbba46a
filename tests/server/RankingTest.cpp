// The money ranking: window, true rank beyond the list, ties, requester lookup.

#include "net/protocol/TextRules.h"
#include "ServerFixture.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;

class Ranking : public ServerTest {};

TEST_F(Ranking, TopFiftyBestFirstAndRequesterAtSeventyThree) {
  std::vector<Player> players;
  for (int i = 0; i < 80; ++i) {
    players.push_back(create("P" + std::to_string(i)));
    setMoney(players.back(), std::to_string(1000 + 10 * i));  // P79 is best
  }
  // P7 has 1070: players P8..P79 (72 of them) are better.
  const json r = ranking(players[7].nickname);
  ASSERT_EQ(r["ranks"].size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(r["ranks"][i]["rank"], std::to_string(i + 1));
    EXPECT_EQ(r["ranks"][i]["nickname"], players[79 - i].nickname);
    EXPECT_EQ(r["ranks"][i]["money"], std::to_string(1000 + 10 * (79 - i)));
  }
  EXPECT_EQ(r["me"]["nickname"], players[7].nickname);
  EXPECT_EQ(r["me"]["rank"], "73");
  EXPECT_EQ(r["me"]["money"], "1070");

  // A new value moves the player and is seen by the next request.
  setMoney(players[7], "999999");
  const json after = ranking(players[7].nickname);
  EXPECT_EQ(after["me"]["rank"], "1");
  EXPECT_EQ(after["ranks"][0]["nickname"], players[7].nickname);
  EXPECT_EQ(after["ranks"][1]["nickname"], players[79].nickname);
}

TEST_F(Ranking, TiesGoToWhoReachedTheValueFirst) {
  const Player a = create("Aa");
  const Player b = create("Bb");
  const Player c = create("Cc");
  setMoney(b, "500");
  setMoney(a, "500");
  setMoney(c, "500");
  // Setting the same value again keeps b's place; changing away and back does not.
  setMoney(b, "500");
  setMoney(a, "400");
  setMoney(a, "500");
  const json r = ranking(a.nickname);
  EXPECT_EQ(r["ranks"][0]["nickname"], b.nickname);
  EXPECT_EQ(r["ranks"][1]["nickname"], c.nickname);
  EXPECT_EQ(r["ranks"][2]["nickname"], a.nickname);
  EXPECT_EQ(r["me"]["rank"], "3");
  EXPECT_EQ(ranking(c.nickname)["me"]["rank"], "2");
}

TEST_F(Ranking, RequesterFoundByTheKeyTheGameSends) {
  // For each typed name: the key the game derives from a stored nickname
  // (possibly with extra "#" parts) must find the player.
  struct Case {
    const char* name;
    const char* storedExtra;  // appended to the server's nickname on the client
  } cases[] = {
      {"a-b", ""},          // a-b#12 -> a#b12
      {"o'neil", ""},       // apostrophe masked
      {"x", "#2"},          // x#1#2 -> x#1
      {"ab.cd_ef", ""},     // keeps its form
      {"Jo\xC3\xABl", ""},  // non-German letter is a word character
  };
  for (const auto& c : cases) {
    const Player p = create(c.name);
    setMoney(p, "77");
    const auto key = rankingKey(p.nickname + c.storedExtra);
    ASSERT_TRUE(key);
    const json r = ranking(*key);
    ASSERT_TRUE(r.contains("me")) << c.name << " key " << *key;
    EXPECT_EQ(r["me"]["nickname"], p.nickname) << c.name;
    EXPECT_EQ(r["me"]["money"], "77");
  }
}

TEST_F(Ranking, RenamedPlayerIsFoundUnderTheNewKeyOnly) {
  const Player p = create("Vor-her");
  auto r = postJson("/api/v2/nickname/wompelcar/change", {{"old", p.nickname}, {"new", "Nach-her"}}, p.secret);
  const std::string now = json::parse(r->body)["nickname"];
  EXPECT_FALSE(ranking(*rankingKey(p.nickname)).contains("me"));
  EXPECT_EQ(ranking(*rankingKey(now))["me"]["nickname"], now);
}

}  // namespace
}  // namespace wompel::server::testing
