// The writes to the score server: refused ones are said to be refused, the
// ones that meet no server wait in the send queue file and reach the server
// when it is back, in this run, in the next one, and after a kill -9.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "NetFixture.h"
#include "app/Config.h"
#include "data/ScratchFolder.h"
#include "net/SendQueue.h"
#include "net/protocol/GhostJson.h"
#include "server/ScoreServer.h"
#include "support/Eventually.h"
#include "support/HeldDisk.h"

namespace wompel::nettest {
namespace {

using Kind = QueuedWrite::Kind;

TEST(SendQueue, ANewerWriteReplacesTheOneItMakesPointlessAndTheFileKeepsTheRest) {
  wompel::testing::ScratchFolder folder;
  const auto file = folder / SendQueue::kFileName;
  {
    SendQueue q(file);
    q.add({Kind::Money, "Anna#1", 100});
    q.add({Kind::LevelScore, "Anna#1", 50, "Brauerei1", "g1"});
    q.add({Kind::Highscore, "Anna#1", 50, "Brauerei1", "g1"});
    q.add({Kind::LevelScore, "Anna#1", 70, "Trier1", "g2"});
    q.add({Kind::Money, "Bert#2", 5});
    q.add({Kind::Money, "Anna#1", 300});                        // replaces Anna's 100
    q.add({Kind::LevelScore, "Anna#1", 90, "Brauerei1", "g3", "1;inputs"});  // replaces the first brewery run
  }
  SendQueue again(file);
  std::vector<std::string> seen;
  for (const QueuedWrite& w : again.writes()) seen.push_back(w.describe() + " " + std::to_string(w.value));
  EXPECT_EQ(seen, (std::vector<std::string>{"Highscore Brauerei1 for Anna#1 50", "LevelScore Trier1 for Anna#1 70",
                                            "Money for Bert#2 5", "Money for Anna#1 300",
                                            "LevelScore Brauerei1 for Anna#1 90"}));
  EXPECT_EQ(again.writes().back().ghost, "g3");
  // The race's inputs stay with the run, so a run sent later can still be verified.
  EXPECT_EQ(again.writes().back().inputs, "1;inputs");
  EXPECT_EQ(again.writes()[1].inputs, "");
  // New ids go on after the stored ones, so the order survives restarts.
  const std::uint64_t last = again.writes().back().id;
  EXPECT_GT(again.add({Kind::Money, "Carl#3", 1}), last);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SendQueue, AFileItCannotUseIsSetAsideNeverEmptiedInPlace) {
  struct Case {
    std::string content;
    const char* warning;
  };
  for (const Case& c : {Case{"{\"format\":1,\"writes\":[{\"kind\":\"Money\"", "not a send queue"},
                        Case{"{\"format\":1,\"writes\":[{\"id\":1,\"kind\":\"Teleport\",\"player\":\"a#1\",\"value\":1}]}",
                             "not a send queue"},
                        Case{"{\"format\":1,\"writes\":[{\"id\":1,\"kind\":\"Money\",\"player\":\"a#1\",\"value\":1e300}]}",
                             "not a send queue"},
                        Case{"{\"format\":7,\"writes\":[],\"future\":true}", "written by a newer version"}}) {
    wompel::testing::ScratchFolder folder;
    const auto file = folder / SendQueue::kFileName;
    wompel::testing::writeFile(file, c.content);
    std::vector<std::string> warnings;
    SendQueue q(file, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(q.empty()) << c.content;
    ASSERT_EQ(warnings.size(), 1u) << c.content;
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    // The old file is kept beside the new queue, whole.
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.path().filename().string().starts_with("send-queue.json.damaged-")) {
        ++kept;
        EXPECT_EQ(wompel::testing::readFile(entry.path()), c.content);
      }
    }
    EXPECT_EQ(kept, 1) << c.content;
  }
}

// The disk refuses the file: said once, and the write may still go out (the
// memory copy is all there is); the next save writes the file again.
TEST(SendQueue, AFolderItCannotWriteIsLoggedOnceAndTheNextSaveTriesAgain) {
  wompel::testing::ScratchFolder folder;
  const auto blocked = folder / "data";
  wompel::testing::writeFile(blocked, "a file where the folder should be");
  const auto file = blocked / SendQueue::kFileName;
  wompel::testing::WarningLog log;
  SendQueue q(file, log.sink());
  const std::uint64_t id = q.add({Kind::Money, "Anna#1", 100});
  q.waitUntilSaved();
  EXPECT_TRUE(q.saved(id));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("send queue: cannot write " + file.string()), std::string::npos) << log.lines[0];
  q.reportFailedSave();
  EXPECT_EQ(log.lines.size(), 1u) << "one line per failed save";

  std::filesystem::remove(blocked);
  q.add({Kind::Money, "Bert#2", 5});
  q.waitUntilSaved();
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(SendQueue(file).size(), 2u);
}

// Replies of a server that says no, or says nothing useful, to a level score.
class WriteOutcomes : public NetTest {};

TEST_F(WriteOutcomes, RefusedWritesAreLoggedAsRefusedAndNotResentTheOthersWait) {
  struct Case {
    int status;
    std::string body;
    bool refused;  // else queued for a later try
    const char* why;
  };
  for (const Case& c : {Case{400, R"({"success":false,"error":"invalid nickname"})", true, "HTTP status 400: invalid nickname"},
                        Case{403, R"({"success":false,"error":"player secret missing"})", true, "HTTP status 403"},
                        Case{200, R"({"success":false,"error":"ghost unreadable"})", true, "\"success\": false: ghost unreadable"},
                        Case{503, "busy", false, "HTTP status 503"},
                        Case{429, "slow down", false, "HTTP status 429"},
                        Case{500, "<html>oops</html>", false, "HTTP status 500"},
                        // The address or the server is wrong, not the run.
                        Case{404, R"({"success":false,"error":"no such route"})", false, "HTTP status 404: no such route"},
                        Case{405, "<html>Method Not Allowed</html>", false, "HTTP status 405"},
                        Case{413, "<html>Request Entity Too Large</html>", false, "HTTP status 413"}}) {
    SCOPED_TRACE(c.status);
    stopEngine();
    startEngine();
    OddServer server([&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    connect(server.baseUrl());
    capture->clear();
    ASSERT_TRUE(run(web->PostSaveScoreForLevel("Anna#1", 10, "Brauerei1", "g")));
    EXPECT_EQ(web->lastPostRefused, c.refused);
    EXPECT_EQ(web->lastPostQueued, !c.refused);
    EXPECT_FALSE(web->userHSUpdated);
    EXPECT_FALSE(logged("erfolgreich gepostet"));
    EXPECT_TRUE(logged(c.why)) << capture->lines().back();
    EXPECT_EQ(link->queue().size(), c.refused ? 0u : 1u);
    EXPECT_EQ(capture->count(c.refused ? "refused" : "queued for a later try"), c.refused ? 2 : 1)
        << "one line from the queue, one from the runner";
    // A refused write is never tried again; a waiting one is, with a pause that grows.
    const int before = server.requests;
    if (c.refused) {
      // A write made after it goes out next, alone: the refused one is not in front of it.
      const auto later = link->submit({Kind::Money, "Anna#1", 11});
      ASSERT_TRUE(runUntil([&] { return later->done(); }));
      EXPECT_EQ(server.requests, before + 1);
    } else {
      EXPECT_TRUE(runUntil([&] { return server.requests > before; }, 5)) << "tried again";
      // Over the next 0.4 s the pauses (0.05 s doubling to 0.2 s here) allow a few tries, not one a frame.
      const int after = server.requests;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
      while (std::chrono::steady_clock::now() < until) frames(1);
      EXPECT_LE(server.requests - after, 4) << "no busy loop";
    }
  }
}

// A server that keeps answering 503: the pause doubles, but never past the
// longest (0.2 s here), so twelve tries come within seconds; doubling without
// a limit would wait 0.05 s * 2^10 before the twelfth alone.
TEST_F(WriteOutcomes, AServerThatStaysBusyIsTriedAgainAfterAtMostTheLongestPause) {
  OddServer server([](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_content("busy", "text/plain");
  });
  connect(server.baseUrl());
  link->submit({Kind::Money, "Anna#1", 300});
  EXPECT_TRUE(runUntil([&] { return server.requests >= 12; }, 30)) << server.requests << " tries";
}

// A run of a player without a name (offline, never registered) is refused at
// once; queued, it made the next start set the whole file aside.
TEST_F(WriteOutcomes, AWriteWithoutAPlayerIsRefusedAndTheQueueFileReadsBack) {
  const auto file = dir / SendQueue::kFileName;
  connect("http://127.0.0.1:1/api/v2/", file);  // nothing answers there
  auto named = link->submit({Kind::LevelScore, "Anna#1", 70, "Trier1", "g"});
  auto nameless = link->submit({Kind::LevelScore, "", 80, "Trier1", "g"});
  EXPECT_EQ(nameless->outcome, WriteDelivery::Outcome::Refused);
  ASSERT_TRUE(runUntil([&] { return named->done() && std::filesystem::exists(file); }));
  EXPECT_EQ(named->outcome, WriteDelivery::Outcome::Queued);
  stopEngine();

  std::vector<std::string> warnings;
  SendQueue again(file, [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  ASSERT_EQ(again.writes().size(), 1u);
  EXPECT_EQ(again.writes()[0].player, "Anna#1");
}

// With the disk held still the writes wait for the queue file, and the adds
// made meanwhile reach it as one write.
TEST_F(WriteOutcomes, AWriteGoesOutOnlyOnceTheQueueFileHoldsIt) {
  OddServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"success":true})", "application/json");
  });
  const auto file = dir / SendQueue::kFileName;
  test::HeldDisk disk;
  stopEngine();
  writesAsInAWindow = true;
  startEngine();
  connect(server.baseUrl(), file, disk.writer());
  disk.hold();
  std::vector<std::shared_ptr<WriteDelivery>> deliveries{link->submit({Kind::Money, "Anna#1", 300})};
  disk.waitUntilStarted(1);
  deliveries.push_back(link->submit({Kind::Money, "Bert#2", 5}));
  deliveries.push_back(link->submit({Kind::LevelScore, "Carl#3", 70, "Trier1", "g"}));
  frames(30);
  EXPECT_EQ(server.requests, 0);
  for (const auto& d : deliveries) EXPECT_FALSE(d->done());
  EXPECT_FALSE(std::filesystem::exists(file));

  disk.release();
  ASSERT_TRUE(runUntil([&] { return deliveries.back()->done(); }));
  for (const auto& d : deliveries) EXPECT_EQ(d->outcome, WriteDelivery::Outcome::Sent);
  EXPECT_EQ(server.requests, 3);
  const auto writes = disk.writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0].file, file);
  for (const char* player : {"Bert#2", "Carl#3"}) {
    EXPECT_EQ(writes[0].content.find(player), std::string::npos);
    EXPECT_NE(writes[1].content.find(player), std::string::npos) << "both adds in the second write";
  }
}

// Registers a player on the real server and keeps the secret where the game keeps it.
std::string registerPlayer(const std::string& base, const std::string& name, const std::filesystem::path& secretsFile) {
  httplib::Client c(base.substr(0, base.find("/api/v2/")));
  auto r = c.Post("/api/v2/nickname", nlohmann::json{{"apitoken", kToken}, {"nickname", name}}.dump(), "application/json");
  EXPECT_TRUE(r && r->status == 200);
  if (!r) return {};
  PlayerSecrets secrets(secretsFile);
  secrets.set(r->body, r->get_header_value("X-Player-Secret"));
  return r->body;
}

// The level's ghost on the server: whose run it is.
std::string ghostOwner(const std::string& base, const std::string& level) {
  httplib::Client c(base.substr(0, base.find("/api/v2/")));
  auto r = c.Get("/api/v2/highscore/wompelcar/ghost", {{"apitoken", kToken}, {"level", level}});
  if (!r || r->status != 200) return {};
  Result<Ghost> g = readGhostRecord(r->body);
  return g ? g->nickname : std::string();
}

class ServerAway : public NetTest {};

// The server with its run checks off: these tests post made-up ghost texts.
int startUnchecked(server::ScoreServer& server, const std::string& db) {
  server::ServerOptions o;
  o.port = 0;
  o.dbPath = db;
  o.apiToken = kToken;
  o.threads = 2;
  o.checkRuns = false;
  o.log = [](std::string_view) {};
  return server.start(o);
}

TEST_F(ServerAway, ARunMadeWhileTheServerIsDownArrivesAfterItAndTheGameAreBack) {
  const auto db = (dir / "scores.db").string();
  auto server = std::make_unique<server::ScoreServer>();
  std::string base = "http://127.0.0.1:" + std::to_string(startUnchecked(*server, db)) + "/api/v2/";
  const std::string me = registerPlayer(base, "Dora", dir / PlayerSecrets::kFileName);
  server->stop();

  // The run of a game whose server is away: both posts wait in the file.
  const auto queueFile = dir / SendQueue::kFileName;
  connect(base, queueFile);
  ASSERT_TRUE(run(web->PostSaveScoreForLevel(me, 420, "Brauerei1", "ghost-of-dora")));
  ASSERT_TRUE(run(web->PostPostHighscore(me, 420, "Brauerei1", "ghost-of-dora", false)));
  EXPECT_TRUE(web->lastPostQueued);
  EXPECT_EQ(SendQueue(queueFile).size(), 2u);
  // The game quits: nothing to wait for, the writes stay in the file.
  link->drain(*engine, 1);
  EXPECT_TRUE(logged("2 write(s) not delivered, kept for the next start"));
  stopEngine();

  // The server comes back (on another port), and so does the game.
  server = std::make_unique<server::ScoreServer>();
  base = "http://127.0.0.1:" + std::to_string(startUnchecked(*server, db)) + "/api/v2/";
  startEngine();
  connect(base, queueFile);
  ASSERT_TRUE(runUntil([&] { return link->queue().empty(); }));
  EXPECT_EQ(capture->count("send queue: delivered"), 2);
  EXPECT_EQ(ghostOwner(base, "Brauerei1"), me);
  link->queue().waitUntilSaved();  // the removals reach the file a moment later
  EXPECT_TRUE(SendQueue(queueFile).empty());
  server->stop();
}

// A game given the server's address the natural way, host and port alone:
// before, its writes went beside the API path; now such a write is kept, and
// the address as the configuration reads it delivers it.
TEST_F(ServerAway, AWriteToAPathTheServerLacksIsKeptAndABareAddressDeliversIt) {
  auto server = std::make_unique<server::ScoreServer>();
  const std::string host = "http://127.0.0.1:" + std::to_string(startUnchecked(*server, (dir / "scores.db").string()));
  const std::string me = registerPlayer(host + "/api/v2/", "Hanna", dir / PlayerSecrets::kFileName);
  const auto queueFile = dir / SendQueue::kFileName;

  connect(host + "/", queueFile);  // the bare address taken as it stands
  ASSERT_TRUE(run(web->PostSaveScoreForLevel(me, 420, "Brauerei1", "ghost-of-hanna")));
  EXPECT_TRUE(web->lastPostQueued);
  EXPECT_FALSE(web->lastPostRefused);
  EXPECT_TRUE(logged("has no place for LevelScore Brauerei1 for " + me + " (HTTP status 404: no such route); check "
                     "the server address"));
  EXPECT_FALSE(logged("not sent again"));
  EXPECT_EQ(link->queue().size(), 1u);
  link->drain(*engine, 0.2);
  stopEngine();

  const Config config = Config::load(dir / "config.json", [&](const std::string& key) -> std::optional<std::string> {
    if (key == "WOMPEL_SERVER_URL") return host;
    return std::nullopt;
  });
  startEngine();
  connect(config.serverUrl, queueFile);
  ASSERT_TRUE(runUntil([&] { return link->queue().empty(); }));
  EXPECT_EQ(capture->count("send queue: delivered LevelScore Brauerei1"), 1);
  EXPECT_EQ(ghostOwner(host + "/api/v2/", "Brauerei1"), me);
  server->stop();
}

// The server answered, the removal is still on its way to the disk, and the
// game dies: the next start sends the write again. The server keeps a
// player's best run per level (and the last money value), so the same write
// twice changes nothing there.
TEST_F(ServerAway, AWriteSentAgainAfterACrashChangesNothingOnTheServer) {
  auto server = std::make_unique<server::ScoreServer>();
  const std::string base =
      "http://127.0.0.1:" + std::to_string(startUnchecked(*server, (dir / "scores.db").string())) + "/api/v2/";
  const std::string me = registerPlayer(base, "Gert", dir / PlayerSecrets::kFileName);
  const auto file = dir / SendQueue::kFileName;
  const auto crashed = dir / "crashed-send-queue.json";
  const QueuedWrite run{Kind::LevelScore, me, 420, "Brauerei1", "ghost-of-gert"};
  {
    test::HeldDisk disk;
    connect(base, file, disk.writer());
    auto first = link->submit(run);
    disk.writer()->waitUntilWritten(file);  // the add, before any frame could send it
    disk.hold();
    ASSERT_TRUE(runUntil([&] { return first->done(); }));
    EXPECT_EQ(first->outcome, WriteDelivery::Outcome::Sent);
    disk.waitUntilStarted(2);  // the removal, held
    std::filesystem::copy_file(file, crashed);  // what a crash now leaves on disk
    disk.release();
    stopEngine();
    EXPECT_TRUE(SendQueue(file).empty());
    ASSERT_EQ(SendQueue(crashed).size(), 1u);

    startEngine();
    connect(base, crashed);
    ASSERT_TRUE(runUntil([&] { return link->queue().empty(); }));
    EXPECT_EQ(capture->count("send queue: delivered LevelScore Brauerei1"), 1);
    EXPECT_FALSE(logged("refused"));
    // The same write once more: the server's answer (best points, rank) is the first one's.
    auto again = link->submit(run);
    ASSERT_TRUE(runUntil([&] { return again->done(); }));
    EXPECT_EQ(again->outcome, WriteDelivery::Outcome::Sent);
    EXPECT_EQ(again->reply, first->reply);
  }
  EXPECT_EQ(ghostOwner(base, "Brauerei1"), me);
  server->stop();
}

// The game itself, killed with -9 while its posts wait for a server that
// never answers; the next start delivers them.
TEST_F(ServerAway, WritesInFlightWhenTheGameIsKilledAreDeliveredByTheNextStart) {
  const std::string exe = std::string(WOMPEL_BINARY_DIR) + "/bin/wompelcar";
  if (!std::filesystem::exists(exe)) GTEST_SKIP() << "no " << exe;
  const auto db = (dir / "scores.db").string();
  const auto data = dir / "data";
  std::filesystem::create_directories(data);
  server::ScoreServer server;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.start("127.0.0.1", 0, db, kToken)) + "/api/v2/";
  const std::string me = registerPlayer(base, "Emil", data / PlayerSecrets::kFileName);
  wompel::testing::writeFile(
      data / "settings.json",
      nlohmann::json{{"ints", nlohmann::json::object()}, {"texts", {{"playerNameWithHashtagValdoreckWompelCar", me}}}}
          .dump());

  RawListener silent;  // accepts, never answers
  auto launch = [&](const std::string& url, std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("WOMPEL_SERVER_URL", url.c_str(), 1);
      ::setenv("WOMPEL_API_TOKEN", kToken.c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<std::string> all{exe, "--headless", "--data-dir", data.string(), "--config",
                                   (dir / "none.json").string()};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    return pid;
  };
  const pid_t racer = launch("http://127.0.0.1:" + std::to_string(silent.port()) + "/api/v2/",
                             {"--autopilot", "--scene", "levelBrauerei"});
  // Killed once the finished race's posts are on their way.
  const auto queueFile = data / SendQueue::kFileName;
  const bool posted = test::eventually(
      [&] { return SendQueue(queueFile, [](const std::string&) {}).size() >= 2; }, std::chrono::seconds(30));
  ::kill(racer, SIGKILL);
  int status = 0;
  ::waitpid(racer, &status, 0);
  ASSERT_TRUE(posted) << "the race's posts never reached the queue file";
  EXPECT_NE(ghostOwner(base, "Brauerei1"), me) << "nothing of this run on the server yet";

  // The next start, with the server there, sends them in its first frames.
  const pid_t next = launch(base, {"--scene", "demo_core", "--frames", "120"});
  ::waitpid(next, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(SendQueue(queueFile).empty());
  EXPECT_EQ(ghostOwner(base, "Brauerei1"), me);

  // A bot race that quits right after its finish waits for its posts' answers.
  const std::string frida = registerPlayer(base, "Frida", data / PlayerSecrets::kFileName);
  wompel::testing::writeFile(
      data / "settings.json",
      nlohmann::json{{"ints", nlohmann::json::object()}, {"texts", {{"playerNameWithHashtagValdoreckWompelCar", frida}}}}
          .dump());
  const pid_t quick = launch(base, {"--autopilot", "--scene", "levelBrauerei"});
  ::waitpid(quick, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(SendQueue(queueFile).empty()) << "nothing left behind at quit";
  EXPECT_EQ(wompel::testing::readFile(data / "wompelcar.log").find("kept for the next start"), std::string::npos);
  httplib::Client c(base.substr(0, base.find("/api/v2/")));
  auto money = c.Get("/api/v2/highscore/wompelcar/money", {{"apitoken", kToken}, {"nickname", frida}});
  ASSERT_TRUE(money && money->status == 200);
  EXPECT_NE(nlohmann::json::parse(money->body).value("money", "0"), "0") << money->body;
  server.stop();
}

}  // namespace
}  // namespace wompel::nettest
