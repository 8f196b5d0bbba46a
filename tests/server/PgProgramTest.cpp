// The real program on PostgreSQL: a bad connection string stops the start,
// and two server processes on one database serve 50 parallel clients through
// a database restart, with every acknowledged write read back at the end.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>

#include "ServerFixture.h"
#include "ServerProcess.h"
#include "server/StoreFactory.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;

const std::string kClusterScript = std::string(WOMPEL_TEST_DATA_DIR) + "/../../scripts/pg-cluster.sh";

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PgProgram : public ::testing::Test {
 protected:
  using Child = ServerChild;

  void SetUp() override {
    if (!TestDatabase::postgres()) GTEST_SKIP() << "runs with PostgreSQL only (the pg. tests)";
    dir = freshDir("pgprogram");
  }
  void TearDown() override {
    for (const Child& c : children) {
      ::kill(c.pid, SIGKILL);
      ::waitpid(c.pid, nullptr, 0);
    }
    if (ownCluster) cluster("stop");
    std::filesystem::remove_all(dir);
  }

  // A cluster of the test's own, so that restarting it disturbs no other test.
  std::string startOwnCluster() {
    ownCluster = true;
    if (cluster("start") != 0) return "";
    std::string reason;
    return TestDatabase::clusterUri((dir / "cluster").string(), reason);
  }
  int cluster(const char* command) {
    const std::string cmd =
        "'" + kClusterScript + "' " + command + " '" + (dir / "cluster").string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }

  // Starts wompelcar-server; stderr goes to `log`. The first stdout line names the port.
  Child launch(const std::vector<std::string>& args, const std::filesystem::path& log) {
    const Child child = launchServer(args, kToken.c_str(), log.string());
    children.push_back(child);
    return child;
  }
  static int waitExit(pid_t pid) { return waitServerExit(pid); }

  std::filesystem::path dir;
  bool ownCluster = false;
  std::vector<Child> children;
};

TEST_F(PgProgram, AWrongConnectionStringStopsTheStartWithAClearError) {
  const Child c = launch({"--port", "0", "--db", "postgresql://wompel:Geheim99@127.0.0.1:1/scores"}, dir / "err.log");
  EXPECT_EQ(waitExit(c.pid), 1);
  children.clear();
  const std::string err = slurp(dir / "err.log");
  EXPECT_NE(err.find("cannot open database postgresql://wompel:***@127.0.0.1:1/scores"), std::string::npos) << err;
  EXPECT_EQ(err.find("Geheim99"), std::string::npos) << err;
}

TEST_F(PgProgram, CopyDbCopiesBothWaysAndRefusesWhatItCannotCheck) {
  TestDatabase pg;
  ASSERT_TRUE(pg.open(dir / "copy")) << pg.skipReason();
  const std::string file = (dir / "from.db").string(), back = (dir / "back.db").string();
  {
    auto store = openStore(file);
    for (int i = 0; i < 30; ++i) {
      const std::string nick = "K" + std::to_string(i) + "#1";
      const auto p = store->createPlayer("K" + std::to_string(i), 1, nick, nick, "");
      store->setMoney(p->id, i % 4);
      store->saveLevelScore(p->id, "Trier1", i, "ghost" + std::to_string(i));
    }
  }
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  } cases[] = {
      {{"--copy-db", file, pg.location()}, 0, "30 players and 30 level scores; counts match"},
      {{"--copy-db", pg.location(), back}, 0, "counts match"},
      {{"--copy-db", file, pg.location()}, 1, "not empty"},
      {{"--copy-db", (dir / "missing.db").string(), back}, 1, "no such file"},
  };
  for (const Case& c : cases) {
    const Child child = launch(c.args, dir / "copy.log");
    EXPECT_EQ(waitExit(child.pid), c.exit) << c.args[1] << " -> " << c.args[2];
    children.clear();
    const std::string log = slurp(dir / "copy.log");
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db")) << "a missing source is not created";
  EXPECT_EQ(openStore(back)->ghostOf(7, "Trier1"), "ghost6");
}

TEST_F(PgProgram, TwoServersFiftyClientsAndADatabaseRestart) {
  const std::string admin = startOwnCluster();
  if (admin.empty()) GTEST_SKIP() << "no PostgreSQL cluster of its own";
  ASSERT_EQ(pgExec(admin, "CREATE DATABASE load"), "");
  const std::string db = admin.substr(0, admin.rfind('/') + 1) + "load";
  Child servers[2];
  for (int i = 0; i < 2; ++i) {
    servers[i] = launch({"--port", "0", "--db", db, "--threads", "16", "--no-run-checks"},
                        dir / ("server" + std::to_string(i) + ".log"));
    ASSERT_GT(servers[i].port, 0) << slurp(dir / ("server" + std::to_string(i) + ".log"));
  }

  constexpr int kClients = 50;
  // 6 s in the test suite; bench/server_postgres_load.sh runs it for a minute.
  const char* seconds = std::getenv("WOMPEL_PG_LOAD_SECONDS");
  const auto runFor = std::chrono::milliseconds(seconds ? static_cast<int>(std::atof(seconds) * 1000) : 6000);
  const auto outageAt = runFor / 3;
  struct Client {
    Player player;
    std::int64_t ackedMoney = -1, triedMoney = -1, ackedPoints = -1, triedPoints = -1;
    int ok = 0, unavailable = 0, okAfterRestart = 0, noReply = 0, other = 0;
    std::string firstOther;
  };
  std::vector<Client> clients(kClients);
  std::atomic<bool> restarted{false};
  const auto start = std::chrono::steady_clock::now();

  auto post = [](httplib::Client& http, const std::string& path, json body, const std::string& secret) {
    body["apitoken"] = kToken;
    httplib::Headers h;
    if (!secret.empty()) h.emplace("X-Player-Secret", secret);
    return http.Post(path, h, body.dump(), "application/json");
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t) {
    threads.emplace_back([&, t] {
      Client& me = clients[t];
      httplib::Client http0("127.0.0.1", servers[0].port), http1("127.0.0.1", servers[1].port);
      httplib::Client* http[] = {&http0, &http1};
      for (auto* h : http) h->set_read_timeout(20);
      auto count = [&](const httplib::Result& r) {
        if (r && r->status == 200) {
          ++me.ok;
          if (restarted) ++me.okAfterRestart;
          return true;
        }
        if (r && r->status == 503) {
          ++me.unavailable;
        } else if (!r) {
          ++me.noReply;
        } else if (++me.other == 1) {
          me.firstOther = std::to_string(r->status) + " " + r->body;
        }
        return false;
      };
      for (int attempt = 0; attempt < 50 && me.player.nickname.empty(); ++attempt) {
        auto r = post(*http[t % 2], "/api/v2/nickname", {{"nickname", "Last" + std::to_string(t)}}, "");
        if (count(r)) me.player = Player{r->body, r->get_header_value("X-Player-Secret")};
      }
      for (std::int64_t i = 1; std::chrono::steady_clock::now() - start < runFor; ++i) {
        httplib::Client& h = *http[i % 2];
        if (i % 3) {
          me.triedMoney = i;
          if (count(post(h, "/api/v2/highscore/wompelcar/money/update",
                         {{"nickname", me.player.nickname}, {"money", std::to_string(i)}}, me.player.secret)))
            me.ackedMoney = i;
        } else {
          me.triedPoints = i;
          if (count(post(h, "/api/v2/highscore/wompelcar",
                         {{"nickname", me.player.nickname}, {"points", i}, {"level", "Trier1"},
                          {"ghost", "run" + std::to_string(i)}},
                         me.player.secret)))
            me.ackedPoints = i;
        }
      }
    });
  }
  // The database goes away for a second and a half in the middle of the run.
  std::this_thread::sleep_for(outageAt);
  EXPECT_EQ(cluster("down"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(cluster("up"), 0);
  restarted = true;
  for (auto& th : threads) th.join();

  int ok = 0, unavailable = 0, okAfter = 0, noReply = 0;
  for (const Client& c : clients) {
    ASSERT_FALSE(c.player.nickname.empty());
    EXPECT_EQ(c.other, 0) << c.player.nickname << ": " << c.firstOther;
    ok += c.ok;
    unavailable += c.unavailable;
    okAfter += c.okAfterRestart;
    noReply += c.noReply;
  }
  EXPECT_EQ(noReply, 0) << "connections failed without a reply";
  EXPECT_GT(unavailable, 0) << "the outage was answered 503";
  EXPECT_GT(okAfter, kClients) << "service came back without a server restart";
  std::cout << "[ load     ] " << ok << " writes acknowledged, " << unavailable << " answered 503, " << okAfter
            << " after the restart, " << noReply << " without a reply\n";
  const std::string log = slurp(dir / "server0.log") + slurp(dir / "server1.log");
  EXPECT_NE(log.find("storage error"), std::string::npos) << "the outage is logged";

  // Every acknowledged write is there (a write answered 503 may or may not
  // have been committed when the database went away, so a later try can show).
  const auto store = openStore(db, 2);
  for (const Client& c : clients) {
    const auto row = store->findByNickname(c.player.nickname);
    ASSERT_TRUE(row);
    EXPECT_GE(row->money, c.ackedMoney) << c.player.nickname;
    EXPECT_LE(row->money, c.triedMoney) << c.player.nickname;
    const auto points = store->levelPoints(row->id, "Trier1").value_or(-1);
    EXPECT_GE(points, c.ackedPoints) << c.player.nickname;
    EXPECT_LE(points, c.triedPoints) << c.player.nickname;
  }
  // Both servers give the same answer, also to a ranking.
  httplib::Client a("127.0.0.1", servers[0].port), b("127.0.0.1", servers[1].port);
  const httplib::Headers h{{"apitoken", kToken}, {"nickname", clients[0].player.nickname}};
  const auto ra = a.Get("/api/v2/highscore/wompelcar/money/ranking", h);
  const auto rb = b.Get("/api/v2/highscore/wompelcar/money/ranking", h);
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(ra->body, rb->body);
  EXPECT_EQ(json::parse(ra->body)["ranks"].size(), 50u);

  for (const Child& c : servers) {
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(waitExit(c.pid), 0);
  }
  children.clear();
}

}  // namespace
}  // namespace wompel::server::testing
