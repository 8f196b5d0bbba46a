// The real program on PostgreSQL: a bad connection string stops the start,
// two server processes on one database serve 50 parallel clients through a
// database restart, and one server rides out a failover to a streaming
// replica; every acknowledged write is read back at the end.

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
    if (ownCluster) {
      for (const char* name : {"cluster", "primary", "replica"}) cluster("stop", name);
    }
    std::filesystem::remove_all(dir);
  }

  // A cluster of the test's own, so that restarting it disturbs no other test.
  std::string startOwnCluster() {
    ownCluster = true;
    if (cluster("start") != 0) return "";
    std::string reason;
    return TestDatabase::clusterUri((dir / "cluster").string(), reason);
  }
  // scripts/pg-cluster.sh COMMAND on the cluster folder `name` in the test's folder.
  int cluster(const char* command, const char* name = "cluster", const std::string& extra = {}) {
    std::string cmd = "'" + kClusterScript + "' " + command + " '" + (dir / name).string() + "'";
    if (!extra.empty()) cmd += " '" + extra + "'";
    cmd += " >>'" + (dir / "clusters.log").string() + "' 2>&1";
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

// Clients that write money and level bests through the servers, each as fast
// as it is answered, taking turns over the servers; per player they remember
// the last acknowledged and the last tried value of each.
class WriteLoad {
 public:
  struct Client {
    Player player;
    std::int64_t ackedMoney = -1, triedMoney = -1, ackedPoints = -1, triedPoints = -1;
    int ok = 0, unavailable = 0, okAfterMark = 0, noReply = 0, other = 0;
    std::string firstOther;
  };

  // Starts `count` clients; each first creates its player, then writes for `runFor`.
  WriteLoad(std::vector<int> ports, int count, std::chrono::milliseconds runFor)
      : ports_(std::move(ports)), clients_(count) {
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < count; ++t) threads_.emplace_back([this, t, start, runFor] { drive(t, start + runFor); });
  }
  ~WriteLoad() { join(); }

  // From now on successes also count as after the event (an outage, a failover).
  void mark() { marked_ = true; }
  void join() {
    for (auto& th : threads_) th.join();
    threads_.clear();
  }
  const std::vector<Client>& clients() const { return clients_; }
  // While the clients run: players created, writes acknowledged, and answers 503, so far.
  int registered() const { return registered_; }
  int acknowledged() const { return acknowledged_; }
  int answeredUnavailable() const { return answeredUnavailable_; }
  int total(int Client::*field) const {
    int n = 0;
    for (const Client& c : clients_) n += c.*field;
    return n;
  }
  std::string summary() const {
    return std::to_string(total(&Client::ok)) + " writes acknowledged, " + std::to_string(total(&Client::unavailable)) +
           " answered 503, " + std::to_string(total(&Client::okAfterMark)) + " after the event, " +
           std::to_string(total(&Client::noReply)) + " without a reply";
  }

  // Every acknowledged write is in `store` (a write answered 503 may or may
  // not have been committed when the database went away, so a later try can show).
  void expectEveryAcknowledgedWrite(ScoreStore& store) const {
    for (const Client& c : clients_) {
      ASSERT_FALSE(c.player.nickname.empty());
      EXPECT_EQ(c.other, 0) << c.player.nickname << ": " << c.firstOther;
      const auto row = store.findByNickname(c.player.nickname);
      ASSERT_TRUE(row) << c.player.nickname;
      EXPECT_GE(row->money, c.ackedMoney) << c.player.nickname;
      EXPECT_LE(row->money, c.triedMoney) << c.player.nickname;
      const auto points = store.levelPoints(row->id, "Trier1").value_or(-1);
      EXPECT_GE(points, c.ackedPoints) << c.player.nickname;
      EXPECT_LE(points, c.triedPoints) << c.player.nickname;
    }
  }

 private:
  static httplib::Result post(httplib::Client& http, const std::string& path, json body, const std::string& secret) {
    body["apitoken"] = kToken;
    httplib::Headers h;
    if (!secret.empty()) h.emplace("X-Player-Secret", secret);
    return http.Post(path, h, body.dump(), "application/json");
  }

  void drive(int t, std::chrono::steady_clock::time_point end) {
    Client& me = clients_[t];
    std::vector<std::unique_ptr<httplib::Client>> http;
    for (const int port : ports_) {
      http.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
      http.back()->set_read_timeout(20);
    }
    auto count = [&](const httplib::Result& r) {
      if (r && r->status == 200) {
        ++me.ok;
        ++acknowledged_;
        if (marked_) ++me.okAfterMark;
        return true;
      }
      if (r && r->status == 503) {
        ++me.unavailable;
        ++answeredUnavailable_;
      } else if (!r) {
        ++me.noReply;
      } else if (++me.other == 1) {
        me.firstOther = std::to_string(r->status) + " " + r->body;
      }
      return false;
    };
    for (int attempt = 0; attempt < 50 && me.player.nickname.empty(); ++attempt) {
      auto r = post(*http[t % http.size()], "/api/v2/nickname", {{"nickname", "Last" + std::to_string(t)}}, "");
      if (count(r)) {
        me.player = Player{r->body, r->get_header_value("X-Player-Secret")};
        ++registered_;
      }
    }
    for (std::int64_t i = 1; std::chrono::steady_clock::now() < end; ++i) {
      httplib::Client& h = *http[i % http.size()];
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
  }

  std::vector<int> ports_;
  std::vector<Client> clients_;
  std::atomic<bool> marked_{false};
  std::atomic<int> registered_{0}, acknowledged_{0}, answeredUnavailable_{0};
  std::vector<std::thread> threads_;
};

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
  WriteLoad load({servers[0].port, servers[1].port}, kClients, runFor);
  // The database goes away once every client has its player and writes, and
  // comes back once every client could have met the outage.
  ASSERT_TRUE(test::eventually([&] { return load.registered() == kClients && load.acknowledged() >= 2 * kClients; },
                               runFor / 2));
  EXPECT_EQ(cluster("down"), 0);
  EXPECT_TRUE(test::eventually([&] { return load.answeredUnavailable() >= kClients; }, runFor / 2))
      << "the outage was answered 503";
  EXPECT_EQ(cluster("up"), 0);
  load.mark();
  load.join();

  EXPECT_EQ(load.total(&WriteLoad::Client::noReply), 0) << "connections failed without a reply";
  EXPECT_GT(load.total(&WriteLoad::Client::unavailable), 0) << "the outage was answered 503";
  EXPECT_GT(load.total(&WriteLoad::Client::okAfterMark), kClients) << "service came back without a server restart";
  std::cout << "[ load     ] " << load.summary() << "\n";
  const std::string log = slurp(dir / "server0.log") + slurp(dir / "server1.log");
  EXPECT_NE(log.find("storage error"), std::string::npos) << "the outage is logged";

  load.expectEveryAcknowledgedWrite(*openStore(db, 2));
  // Both servers give the same answer, also to a ranking.
  httplib::Client a("127.0.0.1", servers[0].port), b("127.0.0.1", servers[1].port);
  const httplib::Headers h{{"apitoken", kToken}, {"nickname", load.clients()[0].player.nickname}};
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

// One primary with a synchronous streaming replica, as docs/server-operations.md
// describes, and a server that names both hosts: the replica lags, the
// primary crashes under load, the replica is promoted, and the same server
// process serves again with every write it acknowledged before and after.
TEST_F(PgProgram, FailoverToTheSynchronousReplicaLosesNoAcknowledgedWrite) {
  ownCluster = true;
  ASSERT_EQ(cluster("start", "primary", "--primary"), 0);
  ASSERT_EQ(cluster("replica", "replica", (dir / "primary").string()), 0);
  std::string reason;
  const std::string primary = TestDatabase::clusterUri((dir / "primary").string(), reason);
  const std::string replica = TestDatabase::clusterUri((dir / "replica").string(), reason);
  ASSERT_FALSE(primary.empty() || replica.empty()) << reason;
  // The replica counts as synchronous once it has caught up.
  ASSERT_TRUE(test::eventually([&] {
    return pgQuery(primary, "SELECT sync_state FROM pg_stat_replication WHERE application_name = 'replica'") == "sync";
  }));
  ASSERT_EQ(pgExec(primary, "CREATE DATABASE scores"), "");
  auto hostOf = [](const std::string& uri) {
    const auto at = uri.find('@') + 1;
    return uri.substr(at, uri.rfind('/') - at);
  };
  const std::string both = "postgresql://wompel@" + hostOf(primary) + "," + hostOf(replica) +
                           "/scores?target_session_attrs=read-write";
  const Child server = launch({"--port", "0", "--db", both, "--threads", "8", "--no-run-checks"}, dir / "server.log");
  ASSERT_GT(server.port, 0) << slurp(dir / "server.log");

  constexpr int kClients = 10;
  // Before: writes until just after the crash, so that no later write can
  // cover a lost one.
  WriteLoad before({server.port}, kClients, std::chrono::milliseconds(2300));
  ASSERT_TRUE(test::eventually([&] { return before.registered() == kClients && before.acknowledged() >= 2 * kClients; },
                               std::chrono::milliseconds(1500)))
      << "every client has its player and writes before the crash";
  // The replica falls behind just before the crash (its WAL sender stalls):
  // commits acknowledged in that moment would exist on the primary only,
  // unless each waited for the replica.
  const pid_t sender = std::atoi(pgQuery(primary, "SELECT pid FROM pg_stat_replication").c_str());
  ASSERT_GT(sender, 0);
  ::kill(sender, SIGSTOP);
  EXPECT_TRUE(test::eventually([&] {
    return pgQuery(primary, "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'SyncRep'") != "0";
  }, std::chrono::milliseconds(700))) << "a commit waits for the stalled replica";
  EXPECT_EQ(cluster("crash", "primary"), 0);
  before.join();
  EXPECT_EQ(cluster("promote", "replica"), 0);
  const std::string promoted = replica.substr(0, replica.rfind('/') + 1) + "scores";
  std::cout << "[ failover ] before: " << before.summary() << "\n";
  EXPECT_EQ(before.total(&WriteLoad::Client::noReply), 0) << "connections failed without a reply";
  EXPECT_GT(before.total(&WriteLoad::Client::unavailable), 0) << "the time without a primary was answered 503";
  before.expectEveryAcknowledgedWrite(*openStore(promoted, 2));

  // After: the same server process, not restarted, serves on the promoted replica.
  WriteLoad after({server.port}, kClients, std::chrono::milliseconds(1500));
  after.join();
  std::cout << "[ failover ] after: " << after.summary() << "\n";
  EXPECT_GT(after.total(&WriteLoad::Client::ok), 10 * kClients) << "served again without a server restart";
  EXPECT_EQ(after.total(&WriteLoad::Client::noReply), 0);
  after.expectEveryAcknowledgedWrite(*openStore(promoted, 2));
  const WriteLoad::Client& first = before.clients()[0];
  httplib::Client http("127.0.0.1", server.port);
  const auto r = http.Get("/api/v2/highscore/wompelcar/money/ranking",
                          {{"apitoken", kToken}, {"nickname", first.player.nickname}});
  ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
  EXPECT_GE(std::stoll(json::parse(r->body)["me"]["money"].get<std::string>()), first.ackedMoney);

  ::kill(server.pid, SIGTERM);
  EXPECT_EQ(waitExit(server.pid), 0);
  children.clear();
}

}  // namespace
}  // namespace wompel::server::testing
