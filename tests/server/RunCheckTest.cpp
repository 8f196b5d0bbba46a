// The server checks every run it keeps (doctored runs get 422 and their
// reason, a real autopilot run is kept) and picks the opponent by its rule:
// never the asker's own run, the closest run above the asker's best, else the
// level's bot run.
#include <cmath>
#include <functional>
#include <map>

#include "ServerFixture.h"
#include "net/protocol/GhostText.h"
#include "server/RunCheck.h"
#include "server/ScoreService.h"
#include "server/StoreFactory.h"

namespace wompel::server::testing {
namespace {

using json = nlohmann::json;

const LevelData& shipped() {
  static const auto data = LevelData::load(LevelData::defaultDir());
  return *data;
}

const LevelFacts& brewery() {
  const LevelFacts* f = shipped().find("Brauerei1");
  EXPECT_NE(f, nullptr) << shipped().error();
  return *f;
}

GhostTrack botTrack() {
  auto t = parseGhostText(brewery().bot->ghost);
  EXPECT_TRUE(t) << t.error();
  return *t;
}

std::string textOf(const GhostTrack& t) {
  const auto& e = t.equipment.value_or(GhostEquipment{});
  return buildGhostText(t.positions, t.rotations, e.wheels, e.spoiler, e.exhaust, e.skin);
}

// The bot's run, changed by `edit`.
std::string doctored(const std::function<void(GhostTrack&)>& edit) {
  GhostTrack t = botTrack();
  edit(t);
  return textOf(t);
}

// The bot's run with other equipment words, written as they stand.
std::string withEquipment(const std::string& words) {
  const std::string& ghost = brewery().bot->ghost;
  return ghost.substr(0, ghost.find("WHEELS")) + words;
}

GhostTrack everyNth(const GhostTrack& t, std::size_t n) {
  GhostTrack out;
  for (std::size_t i = 0; i < t.positions.size(); i += n) {
    out.positions.push_back(t.positions[i]);
    out.rotations.push_back(t.rotations[i]);
  }
  out.equipment = t.equipment;
  return out;
}

TEST(RunCheck, TheShippedBotRunPassesAndDoctoredRunsAreRefusedWithTheirReason) {
  const LevelFacts& level = brewery();
  ASSERT_TRUE(level.bot.has_value());
  EXPECT_EQ(checkRun(level, level.bot->ghost, level.bot->points), "") << "a real autopilot run";

  struct Case {
    const char* what;
    std::string ghost;
    std::int64_t points;
    const char* reason;
  };
  const std::int64_t ok = level.bot->points;
  const std::vector<Case> cases = {
      {"teleport forward", doctored([](GhostTrack& t) { t.positions[300].x += 40; }), ok, "forward in one step"},
      {"too few samples", textOf(everyNth(botTrack(), 4)), ok, "needs at least"},
      {"too fast", textOf(everyNth(botTrack(), 3)), ok, "forward in one step"},
      {"never reaching the finish", doctored([](GhostTrack& t) {
         t.positions.resize(t.positions.size() * 2 / 3);
         t.rotations.resize(t.positions.size());
       }),
       ok, "never reaches the finish"},
      {"too many points", level.bot->ghost, maxPointsFor(level, botTrack().positions.size()) + 1, "can score at most"},
      {"padded past the level's length", doctored([&](GhostTrack& t) {
         t.positions.resize(maxSamplesFor(level) + 1, t.positions.back());
         t.rotations.resize(maxSamplesFor(level) + 1, t.rotations.back());
       }),
       ok, "longer than the level allows"},
      {"starting elsewhere", doctored([](GhostTrack& t) {
         for (auto& p : t.positions) p.x += 60;
       }),
       ok, "does not begin at the level's start"},
      {"starting above the start", doctored([](GhostTrack& t) {
         for (auto& p : t.positions) p.y += 60;
       }),
       ok, "does not begin at the level's start"},
      {"10 positions, 3 rotations", doctored([](GhostTrack& t) {
         t.positions.resize(10);
         t.rotations.resize(3);
       }),
       ok, "unreadable"},
      {"not a ghost text", "hello", ok, "unreadable"},
      {"no samples", "[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0", 0, "no samples"},
      // Equipment no car has a variant for: nobody could read the run as an opponent.
      {"wheels 7", withEquipment("WHEELS7SPOILER0EXHAUST0SKIN0"), ok, "equipment without a variant: wheels 7"},
      {"wheels 999, spoiler -7", withEquipment("WHEELS999SPOILER-7EXHAUST0SKIN0"), ok,
       "equipment without a variant: wheels 999, spoiler -7"},
      {"exhaust 4", withEquipment("WHEELS0SPOILER0EXHAUST4SKIN0"), ok, "exhaust 4"},
      {"paint 4", withEquipment("WHEELS2SPOILER3EXHAUST3SKIN4"), ok, "paint 4"},
  };
  for (const Case& c : cases) {
    const std::string reason = checkRun(level, c.ghost, c.points);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
  // A jump backwards is a respawn at a checkpoint.
  const std::string respawn = doctored([](GhostTrack& t) {
    // At sample 2000 the car is back where it was 100 samples before, and drives on.
    t.positions.insert(t.positions.begin() + 2000, t.positions.begin() + 1900, t.positions.begin() + 2000);
    t.rotations.insert(t.rotations.begin() + 2000, t.rotations.begin() + 1900, t.rotations.begin() + 2000);
  });
  EXPECT_EQ(checkRun(level, respawn, ok), "");
  EXPECT_EQ(checkRun(level, withEquipment("WHEELS2SPOILER3EXHAUST3SKIN3"), ok), "") << "the best of everything";
}

// The points cap worked out by hand on a small level: 101 samples are 2.02 s,
// counted as 3 seconds; 4 lives (3 and the bottle opener) times (200 pickup
// points + 3 somersaults of 10) and the challenge bonus: 4 * 230 + 1500 = 2420.
TEST(RunCheck, ThePointsCapOfASmallLevel) {
  LevelFacts level;
  level.level = "Klein1";
  level.finishX = 10;
  level.pickupPoints = 200;
  level.bottleOpeners = 1;
  level.maxStepForward = 1;
  level.minSamples = 50;  // 101 samples lie within 8 times that
  GhostTrack run;
  for (int i = 0; i <= 100; ++i) {
    run.positions.push_back({0.1f * static_cast<float>(i), 0, 0});
    run.rotations.push_back({0, 0, 0, 1});
  }
  const std::string ghost = textOf(run);
  EXPECT_EQ(checkRun(level, ghost, 2420), "");
  EXPECT_NE(checkRun(level, ghost, 2421).find("can score at most 2420"), std::string::npos);
}

class RunCheckRoutes : public ServerTest {
 protected:
  void adjust(ServerOptions& o) override { o.checkRuns = true; }
};

TEST_F(RunCheckRoutes, ADoctoredRunIsAnswered422AndNeverHandedOut) {
  const Player cheat = create("Schummler");
  const std::string teleport = doctored([](GhostTrack& t) {
    for (std::size_t i = 1000; i < t.positions.size(); ++i) t.positions[i].x += 200;
  });
  auto r = saveLevel(cheat, 500, "Brauerei1", teleport);
  expectJsonError(r, 422);
  EXPECT_NE(r->body.find("implausible run"), std::string::npos) << r->body;
  expectJsonError(saveLevel(cheat, 500, "Nirgendwo1", brewery().bot->ghost), 422);  // a level the server has no data of

  // The opponent is still the bot; the cheat's run was never kept.
  const json g = json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Brauerei1"}})->body);
  EXPECT_EQ(g["nickname"], "Wompel-Bot#0001");

  // The real run is kept and handed out.
  const Player honest = create("Ehrlich");
  ASSERT_EQ(saveLevel(honest, 700, "Brauerei1", brewery().bot->ghost)->status, 200);
  const json h = json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Brauerei1"}})->body);
  EXPECT_EQ(h["nickname"], honest.nickname);
  EXPECT_EQ(h["points"], 700);
}

// The pick rule, with the service on its own database.
TEST(GhostPick, RuleTable) {
  const auto dir = freshDir("pick");
  TestDatabase db, otherDb;
  if (!db.open(dir / "scores.db") || !otherDb.open(dir / "other.db")) GTEST_SKIP() << db.skipReason();
  auto store = openStore(db.location());
  ScoreService service(store, LevelData::load(LevelData::defaultDir()), true);
  const std::string run = brewery().bot->ghost;
  auto keep = [&](const std::string& name, int points) {
    const CreatedPlayer p = service.createPlayer(name);
    service.saveLevelScore(p.nickname, "Brauerei1", points, run, p.secret);
    return p.nickname;
  };
  std::map<std::string, std::string> nick;
  for (const auto& [name, points] : std::vector<std::pair<std::string, int>>{{"A", 500}, {"B", 900}, {"C", 1300}})
    nick[name] = keep(name, points);
  const std::string solo = keep("Solo", 100);  // below everyone

  struct Case {
    std::string asker;
    std::string picked;
  };
  for (const Case& c : {Case{"", solo},                         // names nobody: the lowest run
                        Case{"Niemand#1", solo},                  // unknown: the same
                        Case{solo, nick["A"]},                    // close above 100
                        Case{nick["A"], nick["B"]},               // above 500: 900, not 1300
                        Case{nick["B"], nick["C"]},
                        Case{nick["C"], "Wompel-Bot#0001"}}) {    // the best: nobody above, the bot
    EXPECT_EQ(service.ghost("Brauerei1", c.asker).nickname, c.picked) << "asker " << c.asker;
  }

  // Never the asker's own run, even as the last resort on a level without a bot.
  auto store2 = openStore(otherDb.location());
  ScoreService noBots(store2, std::make_shared<LevelData>(), false);
  const CreatedPlayer onlyPlayer = noBots.createPlayer("Einzig");
  const CreatedPlayer otherPlayer = noBots.createPlayer("Anders");
  const std::string only = onlyPlayer.nickname, other = otherPlayer.nickname;
  noBots.saveLevelScore(only, "Trier1", 800, "g", onlyPlayer.secret);
  EXPECT_EQ(noBots.ghost("Trier1", other).nickname, only);
  EXPECT_THROW(noBots.ghost("Trier1", only), ApiError) << "only the asker's own run";
  noBots.saveLevelScore(other, "Trier1", 300, "h", otherPlayer.secret);
  EXPECT_EQ(noBots.ghost("Trier1", only).nickname, other) << "below the asker's best, but somebody else";
  std::filesystem::remove_all(dir);
}

// A database from a server that kept runs unchecked: a run whose car no game
// can dress stays where it is but is never a newcomer's opponent.
TEST(GhostPick, AKeptRunWithEquipmentWithoutAVariantIsNeverHandedOut) {
  const auto dir = freshDir("pick-equipment");
  TestDatabase db;
  if (!db.open(dir / "scores.db")) GTEST_SKIP() << db.skipReason();
  auto store = openStore(db.location());
  ScoreService unchecked(store, LevelData::load(LevelData::defaultDir()), false);
  const CreatedPlayer old = unchecked.createPlayer("Alt");
  unchecked.saveLevelScore(old.nickname, "Brauerei1", 100, withEquipment("WHEELS7SPOILER0EXHAUST0SKIN0"), old.secret);
  ASSERT_EQ(unchecked.ghost("Brauerei1", "").nickname, old.nickname) << "the lowest run, as a newcomer gets it";

  ScoreService checked(store, LevelData::load(LevelData::defaultDir()), true);
  EXPECT_EQ(checked.ghost("Brauerei1", "").nickname, "Wompel-Bot#0001");
  std::filesystem::remove_all(dir);
}

TEST_F(RunCheckRoutes, TheAskerHeaderReachesThePick) {
  const Player a = create("Anna");
  ASSERT_EQ(saveLevel(a, 600, "Brauerei1", brewery().bot->ghost)->status, 200);
  const json forOthers = json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Brauerei1"}})->body);
  EXPECT_EQ(forOthers["nickname"], a.nickname);
  const json forAnna =
      json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Brauerei1"}, {"asker", a.nickname}})->body);
  EXPECT_EQ(forAnna["nickname"], "Wompel-Bot#0001") << "never her own run";
}

}  // namespace
}  // namespace wompel::server::testing
