// The store contract on the backend of this run (SQLite, or PostgreSQL in the
// "pg." tests), and what only PostgreSQL offers: several instances on one
// database, the copy tool, the program with a connection string.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "ServerFixture.h"
#include "server/PgStore.h"
#include "server/ScoreService.h"
#include "server/StoreCopy.h"
#include "server/StoreFactory.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshDir("store");
    if (!database.open(dir / "scores.db")) GTEST_SKIP() << database.skipReason();
    store = openStore(database.location());
  }
  void TearDown() override {
    store.reset();
    std::filesystem::remove_all(dir);
  }
  void reopen() {
    store.reset();
    store = openStore(database.location());
  }
  PlayerRow add(const std::string& name, std::int64_t suffix) {
    const std::string nick = name + "#" + std::to_string(suffix);
    auto p = store->createPlayer(name, suffix, nick, nick, "");
    EXPECT_TRUE(p) << nick;
    return p.value_or(PlayerRow{});
  }

  std::filesystem::path dir;
  TestDatabase database;
  std::shared_ptr<ScoreStore> store;
};

TEST_F(Store, NamesAreUniqueByNicknameAndByKey) {
  const PlayerRow a = add("Anna", 1111);
  EXPECT_EQ(store->findByNickname("Anna#1111")->id, a.id);
  EXPECT_EQ(store->findByRankingKey("Anna#1111")->id, a.id);
  EXPECT_FALSE(store->createPlayer("Anna", 1111, "Anna#1111", "other", ""));
  EXPECT_FALSE(store->createPlayer("Ann-a", 1111, "Ann-a#1111", "Anna#1111", ""));
  const PlayerRow b = add("Bert", 2222);
  EXPECT_FALSE(store->renamePlayer(b.id, "Anna", 1111, "Anna#1111", "x"));
  EXPECT_TRUE(store->renamePlayer(b.id, "Berta", 2222, "Berta#2222", "Berta#2222"));
  EXPECT_FALSE(store->findByNickname("Bert#2222"));
  EXPECT_EQ(store->findByNickname("Berta#2222")->id, b.id);
  EXPECT_FALSE(store->findByNickname(std::string("Anna#1111\0x", 11))) << "a NUL byte finds nobody";
  reopen();
  EXPECT_EQ(store->findByNickname("Berta#2222")->name, "Berta");
}

// Random money moves against a plain sorted list: every rank and the top rows
// agree, through ties, negative and extreme values, and a reopen.
TEST_F(Store, RanksAndTopFollowEveryMove) {
  std::mt19937 rng(7);
  std::vector<PlayerRow> players;
  for (int i = 0; i < 60; ++i) players.push_back(add("P" + std::to_string(i), 1000 + i));
  const std::int64_t values[] = {0,       1,  -1, 5, 5, 17, 1500, 1500, 99999, std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min(), 1ll << 40, -(1ll << 33), 15, 16};
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> model;  // id -> (money, seq)
  for (const auto& p : players) model[p.id] = {p.money, p.moneySeq};
  auto check = [&](const char* when) {
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::int64_t>> order;  // ((money, seq), id)
    for (const auto& [id, key] : model) order.push_back({key, id});
    // Most money first (compared, not negated: the lowest value has no negative), then the earlier tie.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return std::tuple(b.first.first, a.first.second, a.second) < std::tuple(a.first.first, b.first.second, b.second);
    });
    const auto top = store->top(50);
    ASSERT_EQ(top.size(), 50u) << when;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::int64_t id = order[i].second;
      ASSERT_EQ(store->rankOf(id), static_cast<std::int64_t>(i) + 1) << when << ": player " << id;
      if (i < 50) {
        EXPECT_EQ(top[i].rank, static_cast<std::int64_t>(i) + 1);
        EXPECT_EQ(top[i].money, model[id].first) << when << " row " << i;
      }
    }
    // The ranking read in one go agrees, by nickname and by key.
    for (const char* who : {"P3#1003", "P41#1041", "Niemand#1"}) {
      const RankingWindow w = store->rankingWindow(who, 50);
      ASSERT_EQ(w.top.size(), 50u);
      for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(w.top[i].nickname, top[i].nickname) << when << " row " << i;
      const auto p = store->findByNickname(who);
      ASSERT_EQ(w.me.has_value(), p.has_value()) << who;
      if (p) {
        EXPECT_EQ(w.me->rank, store->rankOf(p->id)) << when << " " << who;
      }
    }
  };
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 40; ++i) {
      const auto& p = players[rng() % players.size()];
      const std::int64_t money = values[rng() % std::size(values)];
      const PlayerRow after = store->setMoney(p.id, money);
      EXPECT_EQ(after.money, money);
      if (model[p.id].first != money) model[p.id] = {money, after.moneySeq};
      EXPECT_EQ(after.moneySeq, model[p.id].second) << "the same value again keeps the tie place";
    }
    check("after moves");
  }
  reopen();
  check("after a reopen");
  EXPECT_EQ(store->rankOf(987654321), 0) << "nobody";
}

// The ranking version is what lets a server keep its top 50: it must move
// with every write that can change the top and may stay with the others.
TEST_F(Store, RankingVersionMovesWithEveryWriteThatCanChangeTheTop) {
  std::vector<PlayerRow> players;
  for (int i = 0; i < 55; ++i) players.push_back(add("V" + std::to_string(i), 100 + i));
  std::uint64_t version = store->rankingWindow("V0#100", 50).version;
  struct Case {
    const char* write;
    std::function<void()> run;
    bool moves;
  } cases[] = {
      {"money up", [&] { store->setMoney(players[54].id, 900); }, true},
      {"money down", [&] { store->setMoney(players[54].id, 3); }, true},
      {"the same money again", [&] { store->setMoney(players[54].id, 3); }, false},
      {"a rename", [&] { store->renamePlayer(players[1].id, "Neu", 1, "Neu#1", "Neu#1"); }, true},
      {"a new player", [&] { add("Spaet", 7); }, true},
      {"a level best", [&] { store->saveLevelScore(players[2].id, "Trier1", 50, "g"); }, false},
      {"a refused name", [&] { store->createPlayer("Neu", 1, "Neu#1", "Neu#1", ""); }, false},
  };
  for (const Case& c : cases) {
    c.run();
    const RankingWindow w = store->rankingWindow("V0#100", 50, version);
    EXPECT_EQ(w.topRead, c.moves) << c.write;
    EXPECT_EQ(w.version != version, c.moves) << c.write;
    EXPECT_EQ(w.top.size(), c.moves ? 50u : 0u) << c.write;
    if (c.moves) {
      EXPECT_EQ(w.top, store->top(50)) << c.write;
    }
    ASSERT_TRUE(w.me) << "the requester is read either way: " << c.write;
    version = w.version;
  }
}

// The public name search from the index: three letters or more anywhere in
// the typed name, fewer at its start; letters without case, wildcards and
// quotes as plain text, a rename found under its new name, places those of
// the whole ranking.
TEST_F(Store, NameSearchFindsTypedNamesThroughTheIndex) {
  const PlayerRow mueller = add("Müller", 1001), anna = add("Anna", 1002), hanna = add("Hanna_50%", 1003),
                  quote = add("Ab\"c", 1004), renamed = add("Alt", 1005);
  store->setMoney(anna.id, 300);
  store->setMoney(hanna.id, 200);
  store->setMoney(mueller.id, 100);
  ASSERT_TRUE(store->renamePlayer(renamed.id, "Neuname", 1005, "Neuname#1005", "Neuname#1005"));
  const auto names = [&](std::string_view search) {
    std::vector<std::string> out;
    const RankingSlice slice = store->rankingSlice(0, 50, search);
    for (const RankedRow& row : slice.rows) out.push_back(row.nickname + "@" + std::to_string(row.rank));
    EXPECT_EQ(slice.total, static_cast<std::int64_t>(out.size())) << search;
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names("NNA"), (V{"Anna#1002@1", "Hanna_50%#1003@2"})) << "anywhere, without case, in rank order";
  EXPECT_EQ(names("üll"), (V{"Müller#1001@3"}));
  EXPECT_EQ(names("an"), (V{"Anna#1002@1"})) << "two letters: the start of a name";
  EXPECT_EQ(names("a_5"), (V{"Hanna_50%#1003@2"})) << "an underscore is a letter, no wildcard";
  EXPECT_EQ(names("50%"), (V{"Hanna_50%#1003@2"}));
  EXPECT_EQ(names("b\"c"), (V{"Ab\"c#1004@4"})) << "a quote is a letter, no query syntax";
  EXPECT_EQ(names("neuna"), (V{"Neuname#1005@5"}));
  EXPECT_EQ(names("Alt"), V{}) << "the old name is gone from the index";
  EXPECT_EQ(names("#10"), V{}) << "the suffix is not part of the typed name";
  EXPECT_EQ(names("%"), V{});
  EXPECT_EQ(store->rankingSlice(1, 50, "nna").rows.size(), 1u) << "an offset pages through the matches";
  reopen();
  EXPECT_EQ(names("üll"), (V{"Müller#1001@3"}));
}

TEST_F(Store, LevelScoresKeepTheBestWithItsGhostByteForByte) {
  const PlayerRow a = add("A", 1), b = add("B", 2), c = add("C", 3);
  const std::string odd = std::string("[]ROT\0ATION\xff\xfe", 14) + std::string(300000, 'g');
  struct Step {
    const PlayerRow* who;
    std::int64_t points;
    std::string ghost;
    std::int64_t keptPoints;
    std::int64_t rank;
  };
  const Step steps[] = {
      {&a, 500, "a500", 500, 1}, {&b, 700, "b700", 700, 1}, {&a, 400, "a400", 500, 2},  // worse: nothing changes
      {&c, 500, odd, 500, 3},                                                          // tie: a reached 500 first
      {&a, 500, "a500again", 500, 2},  // the same score again: the first run and its place stay
      {&a, 900, "a900", 900, 1},
  };
  for (const Step& s : steps) {
    const LevelBest kept = store->saveLevelScore(s.who->id, "Trier1", s.points, s.ghost);
    EXPECT_EQ(kept.points, s.keptPoints) << s.who->name << " " << s.points;
    EXPECT_EQ(kept.rank, s.rank) << s.who->name << " " << s.points;
  }
  reopen();
  EXPECT_EQ(store->ghostOf(a.id, "Trier1"), "a900");
  EXPECT_EQ(store->ghostOf(c.id, "Trier1"), odd);
  EXPECT_EQ(store->levelPoints(b.id, "Trier1"), 700);
  EXPECT_FALSE(store->levelPoints(b.id, "Mannheim1"));
  EXPECT_FALSE(store->ghostOf(b.id, "Mannheim1"));
  auto names = [](const std::vector<LevelRun>& runs) {
    std::string s;
    for (const auto& r : runs) s += r.nickname + "=" + std::to_string(r.points) + " ";
    return s;
  };
  EXPECT_EQ(names(store->bestRuns("Trier1", 10)), "A#1=900 B#2=700 C#3=500 ");
  EXPECT_EQ(names(store->runsAbove("Trier1", 500, b.id, 10)), "A#1=900 ");
  EXPECT_EQ(names(store->runsAbove("Trier1", std::numeric_limits<std::int64_t>::min(), 0, 2)), "C#3=500 B#2=700 ");
  EXPECT_EQ(store->counts().players, 3);
  EXPECT_EQ(store->counts().levelScores, 3);
}

// --- PostgreSQL only ------------------------------------------------------

class StoreInstances : public Store {
 protected:
  void SetUp() override {
    if (!TestDatabase::postgres()) GTEST_SKIP() << "several instances on one database need PostgreSQL (the pg. tests)";
    Store::SetUp();
  }
};

TEST_F(StoreInstances, NewerSchemaIsRefusedAndLeftAlone) {
  store.reset();
  ASSERT_EQ(pgExec(database.location(), "UPDATE schema_version SET version = 99"), "");
  try {
    openStore(database.location());
    ADD_FAILURE() << "a newer schema was opened";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
  EXPECT_EQ(pgQuery(database.location(), "SELECT version FROM schema_version"), "99");
  EXPECT_EQ(pgQuery(database.location(), "SELECT count(*) FROM players"), "0");
}

TEST_F(StoreInstances, AnOlderSchemaIsUpgradedStepByStepAndKeepsItsRows) {
  const PlayerRow a = add("Alt", 1);
  store->setMoney(a.id, 70);
  store.reset();
  // Back to the first version: the steps that added the rank function, the dates, the ranking version and
  // the name indexes undone.
  ASSERT_EQ(pgExec(database.location(), "DROP FUNCTION money_rank(bigint, bigint)"), "");
  ASSERT_EQ(pgExec(database.location(), "ALTER TABLE level_scores DROP COLUMN saved_at"), "");
  ASSERT_EQ(pgExec(database.location(), "DROP FUNCTION bump_ranking_version() CASCADE"), "");  // and its triggers
  ASSERT_EQ(pgExec(database.location(), "DROP TABLE ranking_version"), "");
  ASSERT_EQ(pgExec(database.location(), "DROP INDEX players_name_trigrams, players_name_start"), "");
  ASSERT_EQ(pgExec(database.location(), "UPDATE schema_version SET version = 1"), "");
  reopen();
  EXPECT_EQ(pgQuery(database.location(), "SELECT version FROM schema_version"), std::to_string(PgStore::schemaVersion()));
  EXPECT_EQ(store->findByNickname("Alt#1")->money, 70);
  EXPECT_EQ(store->rankingWindow("Alt#1", 50).me->rank, 1);
}

TEST_F(StoreInstances, WrongConnectionStringsFailClearlyWithoutThePassword) {
  const std::string base = database.location().substr(0, database.location().rfind('/'));
  const std::string port = base.substr(base.rfind(':') + 1);
  struct Case {
    std::string uri;
    const char* expect;  // in the message
  } cases[] = {
      {"postgresql://wompel:Geheim99@127.0.0.1:1/x", "127.0.0.1"},                    // nobody listens
      {"postgresql://wompel:Geheim99@127.0.0.1:" + port + "/no_such_db", "no_such_db"},  // no such database
      {"postgresql://wompel@127.0.0.1:" + port + "/x?password=Geheim99&sslmode=bogus", "sslmode"},
      {"postgresql://[oops", "cannot open database"},
  };
  for (const Case& c : cases) {
    try {
      openStore(c.uri);
      ADD_FAILURE() << c.uri << " opened";
    } catch (const StoreError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
      EXPECT_EQ(msg.find("Geheim99"), std::string::npos) << "password shown: " << msg;
    }
  }
  EXPECT_EQ(describeDatabase("postgresql://u:Geheim99@h/db"), "postgresql://u:***@h/db");
  EXPECT_EQ(describeDatabase("postgres://u@h/db?sslmode=require&password=Geheim99"),
            "postgres://u@h/db?sslmode=require&password=***");
  EXPECT_EQ(describeDatabase("/var/lib/scores.db"), "/var/lib/scores.db");
}

// Two services on two stores (two connection pools) on one database, as two
// server processes would be.
TEST_F(StoreInstances, TwoInstancesAgreeOnNamesMoneyAndBests) {
  auto levels = std::make_shared<LevelData>();
  auto other = openStore(database.location());
  ScoreService first(store, levels, false), second(other, levels, false);
  ScoreService* services[] = {&first, &second};
  const CreatedPlayer shared = first.createPlayer("Geteilt");

  constexpr int kThreads = 8, kRounds = 20;
  std::vector<std::string> names[kThreads];
  std::int64_t lastMoney[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ScoreService& s = *services[t % 2];
      for (int i = 1; i <= kRounds; ++i) {
        names[t].push_back(s.createPlayer("Ansturm").nickname);
        const std::int64_t money = t * 1000 + i;
        s.setMoney(shared.nickname, money, shared.secret);
        lastMoney[t] = money;
        s.saveLevelScore(shared.nickname, "Trier1", money, "g" + std::to_string(money), shared.secret);
      }
    });
  }
  for (auto& th : threads) th.join();

  std::set<std::string> unique;
  for (const auto& list : names) unique.insert(list.begin(), list.end());
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kRounds)) << "every name got its own suffix";
  // Money: the value of whichever write committed last, one of the threads' final values.
  const std::int64_t money = second.money(shared.nickname).money;
  EXPECT_NE(std::find(std::begin(lastMoney), std::end(lastMoney), money), std::end(lastMoney)) << money;
  // Level: the best of all.
  const std::int64_t best = (kThreads - 1) * 1000 + kRounds;
  EXPECT_EQ(other->levelPoints(store->findByNickname(shared.nickname)->id, "Trier1"), best);
  EXPECT_EQ(first.ghost("Trier1").ghost, "g" + std::to_string(best));
  // The counted rank index stayed exact under the concurrent moves.
  EXPECT_EQ(pgQuery(database.location(), "SELECT players FROM money_tree WHERE depth = 1 AND players > 0"),
            std::to_string(1 + kThreads * kRounds));
  EXPECT_EQ(first.money(shared.nickname).rank, 1);
  std::set<std::int64_t> ranks;
  for (const std::string& n : unique) ranks.insert(second.money(n).rank);
  EXPECT_EQ(ranks.size(), unique.size()) << "no two players share a place";
  EXPECT_EQ(*ranks.begin(), 2);
  EXPECT_EQ(*ranks.rbegin(), 1 + kThreads * kRounds);
}

// Each instance keeps its top 50 between ranking writes; a write acknowledged
// through one must still show in the other's very next ranking.
TEST_F(StoreInstances, ARankingWriteOnOneInstanceShowsInTheOthersNextRanking) {
  auto levels = std::make_shared<LevelData>();
  auto other = openStore(database.location());
  ScoreService reader(store, levels, false), writer(other, levels, false);
  std::vector<CreatedPlayer> players;
  for (int i = 0; i < 60; ++i) {
    players.push_back(writer.createPlayer("R" + std::to_string(i)));
    writer.setMoney(players.back().nickname, 1000 + i, players.back().secret);
  }
  auto ranks = [&](const std::string& who) { return json::parse(reader.ranking(who))["ranks"]; };
  auto shown = [&](const std::string& nick) {
    for (const auto& r : ranks(nick)) {
      if (r["nickname"] == nick) return true;
    }
    return false;
  };
  const std::string low = players[0].nickname, top = players[59].nickname;
  ASSERT_FALSE(shown(low));
  ASSERT_TRUE(shown(top));
  writer.setMoney(low, 5000, players[0].secret);
  EXPECT_EQ(ranks(low)[0]["nickname"], low) << "moved up to first place";
  writer.setMoney(top, 0, players[59].secret);
  EXPECT_FALSE(shown(top)) << "dropped out of the top 50";
  const std::string renamed = writer.changeName(players[30].nickname, "Umbenannt", players[30].secret);
  EXPECT_TRUE(shown(renamed));
  EXPECT_FALSE(shown(players[30].nickname));
  // Both instances now give the same reply.
  EXPECT_EQ(reader.ranking(low), writer.ranking(low));
}

// A database that comes back may have lost writes its counter had counted
// (a replica promoted after asynchronous replication) and reach the same
// version with other rows: once its connections broke, an instance reads
// the top again even at an equal version.
TEST_F(StoreInstances, ATopKeptFromBeforeTheConnectionsBrokeIsReadAgain) {
  ScoreService reader(store, std::make_shared<LevelData>(), false);
  const CreatedPlayer top = reader.createPlayer("Oben");
  reader.setMoney(top.nickname, 100, top.secret);
  auto first = [&] { return json::parse(reader.ranking("Niemand#1"))["ranks"][0]["nickname"]; };
  ASSERT_EQ(first(), top.nickname);
  // Another history at the same count: a rename the counter never saw.
  ASSERT_EQ(pgExec(database.location(),
                   "ALTER TABLE players DISABLE TRIGGER USER; "
                   "UPDATE players SET nickname = 'Anders#1' WHERE money = 100; "
                   "ALTER TABLE players ENABLE TRIGGER USER"),
            "");
  EXPECT_EQ(first(), top.nickname) << "an equal version keeps the top";
  ASSERT_EQ(pgExec(database.location(),
                   "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                   "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
            "");
  EXPECT_EQ(first(), "Anders#1");
}

// SQLite -> PostgreSQL -> SQLite keeps every row, id, tie order and ghost.
TEST_F(StoreInstances, CopyRoundTripKeepsEverything) {
  auto sqlite = openStore((dir / "source.db").string());
  std::mt19937 rng(3);
  for (int i = 0; i < 450; ++i) {
    const std::string nick = "Name" + std::to_string(i) + "#" + std::to_string(1000 + i);
    const auto p = sqlite->createPlayer("Name" + std::to_string(i), 1000 + i, nick, nick, i % 2 ? "hash" : "");
    ASSERT_TRUE(p);
    sqlite->setMoney(p->id, static_cast<std::int64_t>(rng() % 50) - 5);
    if (i % 3 == 0) {
      sqlite->saveLevelScore(p->id, "Trier1", rng() % 1000, std::string("g\0h\xff", 4) + std::to_string(i));
    }
    if (i % 7 == 0) sqlite->saveLevelScore(p->id, "Brauerei1", rng() % 1000, "b" + std::to_string(i), i % 14 == 0);
  }
  const CopyReport there = copyStore(*sqlite, *store);
  EXPECT_EQ(there.copied.players, 450);
  EXPECT_EQ(there.copied.levelScores, 150 + 65);
  EXPECT_GT(there.sampledPlayers, 100);
  EXPECT_THROW(copyStore(*sqlite, *store), StoreError) << "the target must be empty";

  auto back = openStore((dir / "back.db").string());
  copyStore(*store, *back);
  for (std::int64_t id = 1; id <= 450; ++id) {
    ASSERT_EQ(back->rankOf(id), sqlite->rankOf(id)) << id;
    ASSERT_EQ(store->rankOf(id), sqlite->rankOf(id)) << id;
    for (const char* level : {"Trier1", "Brauerei1"}) {
      ASSERT_EQ(back->ghostOf(id, level), sqlite->ghostOf(id, level)) << id << level;
    }
  }
  // Whether each run was verified goes along.
  const auto want = sqlite->bestRuns("Brauerei1", 100);
  for (const auto& copy : {store->bestRuns("Brauerei1", 100), back->bestRuns("Brauerei1", 100)}) {
    ASSERT_EQ(copy.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(copy[k].verified, want[k].verified) << k;
  }
  // New rows after a copy continue the sequences: a new player is not tied ahead of old ones.
  const auto fresh = store->createPlayer("Neu", 1, "Neu#1", "Neu#1", "");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->id, 451);
  std::int64_t atLeastZero = 0;
  for (const StoredPlayer& p : sqlite->playersAfter(0, 1000)) atLeastZero += p.row.money >= 0;
  EXPECT_EQ(store->rankOf(fresh->id), atLeastZero + 1) << "after every old player with money 0 or more";
}

}  // namespace
}  // namespace wompel::server::testing
