// Replies the real server does not give: error statuses, stalls, broken bodies.
#include "net/NetFixture.h"

namespace wompel::nettest {
namespace {

using httplib::Request;
using httplib::Response;

// Adds nothing to NetTest. The derived type gives these tests their own suite name, and web, http,
// board, capture and the other members used below come from the base.
class OddRepliesTest : public NetTest {};

// A status of 500 alone does not fail a ranking request: as long as the body can be read it is
// stored and passed to the board once. The ghost request below treats its 404 as a failure.
TEST_F(OddRepliesTest, RankingWithStatus500AndJsonBodyIsShown) {
  OddServer odd([](const Request&, Response& res) {
    res.status = 500;
    // Money and rank come as a number in one entry and as a string in the other. Both must end up
    // as text, so the number 7 is read back as "7" and the rank 2 as "2".
    res.set_content(R"({"ranks":[{"nickname":"a#1","money":7,"rank":"1"}],"me":{"nickname":"b#2","money":"3","rank":2}})",
                    "application/json");
  });
  connect(odd.baseUrl());
  ASSERT_TRUE(run(web->GetHighscoreRange("b#2", toBoard())));
  // Stops the test here if the list is empty, because the next line indexes its first element.
  ASSERT_EQ(web->highscores.ranks.size(), 1u);
  EXPECT_EQ(web->highscores.ranks[0].money, "7");
  EXPECT_EQ(web->highscores.me.rank, "2");
  EXPECT_EQ(board->hrhUpdates, 1);
  EXPECT_TRUE(logged("Filesize (GetHighscoreRange): "));
  EXPECT_FALSE(logged("Error While Sending"));
}

TEST_F(OddRepliesTest, GhostWith404FailsAndLoadsTheMap) {
  OddServer odd([](const Request&, Response& res) {
    res.status = 404;
    res.set_content(R"({"error":"no ghost"})", "application/json");
  });
  connect(odd.baseUrl());
  engine->dontDestroyOnLoad(&web->gameObject());  // so its fields can be read after the switch
  ASSERT_TRUE(run(web->GetGhostForLevel("Brauerei1")));
  EXPECT_FALSE(web->ghostIsReady);
  EXPECT_TRUE(web->getGhostString().empty());
  EXPECT_EQ(levelOf("Error While Sending: HTTP status 404"), LogLevel::Error);
  // The failed routine has asked for the scene change by now; one frame lets it take effect before
  // the active scene is read.
  frames(1);
  EXPECT_EQ(engine->scenes().activeScene().name(), "MapScene");
}

TEST_F(OddRepliesTest, GhostTimeOutFailsAndLoadsTheMap) {
  RawListener silent;  // accepts, never answers
  // Set before the request is made, so the stalled transfer gives up after 0.3 seconds.
  http->settings().maxTimeoutSeconds = 0.3;
  connect("http://127.0.0.1:" + std::to_string(silent.port()) + "/api/v2/");
  engine->dontDestroyOnLoad(&web->gameObject());
  ASSERT_TRUE(run(web->GetGhostForLevel("Brauerei1")));
  EXPECT_FALSE(web->ghostIsReady);
  // Exactly one accepted connection shows that the failure came after connecting, not from a
  // refused port, and that the request was not tried a second time.
  EXPECT_EQ(silent.accepted(), 1);
  EXPECT_EQ(levelOf("Error While Sending: "), LogLevel::Error);
  EXPECT_TRUE(logged("timed out")) << "curl's own text";
  frames(1);
  EXPECT_EQ(engine->scenes().activeScene().name(), "MapScene");
}

// Network failures: GETs log at error level, POSTs as an ordinary line; no flag moves.
TEST_F(OddRepliesTest, NetworkFailureWritesOnlyTheFailureLine) {
  int closedPort;
  {
    // The listener lives only for this block. It supplies a port number, and once it is destroyed
    // nothing listens there, so connecting fails.
    RawListener gone;
    closedPort = gone.port();
  }
  connect("http://127.0.0.1:" + std::to_string(closedPort) + "/api/v2/");
  struct Case {
    const char* name;
    // A factory rather than a finished routine, so each request is created in its own turn, after
    // the log has been cleared.
    std::function<Routine()> make;
    LogLevel level;
  };
  const Case cases[] = {
      {"GetHighscoreRange", [&] { return web->GetHighscoreRange("a#1", toBoard()); }, LogLevel::Error},
      {"GetMoney", [&] { return web->GetMoney("a#1"); }, LogLevel::Error},
      {"PostCreateUser", [&] { return web->PostCreateUser("a"); }, LogLevel::Info},
      {"PostChangeUsername", [&] { return web->PostChangeUsername("a#1", "b"); }, LogLevel::Info},
      {"PostUpdateMoney", [&] { return web->PostUpdateMoney("a#1", 3); }, LogLevel::Info},
      {"PostPostHighscore", [&] { return web->PostPostHighscore("a#1", 3, "Brauerei1", "", false); }, LogLevel::Info},
      {"PostSaveScoreForLevel", [&] { return web->PostSaveScoreForLevel("a#1", 3, "Brauerei1", ""); }, LogLevel::Info},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a line from the previous case could satisfy or spoil the checks of this one.
    capture->clear();
    ASSERT_TRUE(run(c.make()));
    const auto entries = capture->entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(entries.back().text.starts_with("Error While Sending: ")) << entries.back().text;
    // The prefix alone is not enough: some reason must follow it.
    EXPECT_GT(entries.back().text.size(), std::string("Error While Sending: ").size());
    EXPECT_EQ(entries.back().level, c.level);
    EXPECT_FALSE(logged("Filesize (" + std::string(c.name) + ")"));
  }
  // Checked once after all seven requests, so a flag that any of them raised and left standing
  // shows up here.
  EXPECT_FALSE(web->userCreated || web->userHSUpdated || web->userUpdated || web->ghostIsReady);
  EXPECT_TRUE(web->lastUser.empty());
  EXPECT_EQ(board->hrhUpdates, 0);
}

TEST_F(OddRepliesTest, ReplyThatIsNotJsonStopsAtTheRead) {
  OddServer odd([](const Request&, Response& res) { res.set_content("<html>kaputt</html>", "text/html"); });
  connect(odd.baseUrl());

  ASSERT_TRUE(run(web->GetHighscoreRange("a#1", toBoard())));
  // The ranking logs its size only after a successful read, unlike the two posts below.
  EXPECT_FALSE(logged("Filesize (GetHighscoreRange)"));
  EXPECT_EQ(board->hrhUpdates, 0);
  EXPECT_EQ(levelOf("GetHighscoreRange: reply is not readable"), LogLevel::Error);

  ASSERT_TRUE(run(web->PostPostHighscore("a#1", 1, "Brauerei1", "", false)));
  ASSERT_TRUE(run(web->PostSaveScoreForLevel("a#1", 1, "Brauerei1", "")));
  EXPECT_FALSE(web->userHSUpdated);
  EXPECT_TRUE(logged("Filesize (PostPostHighscore): "));  // the size line comes before the read
  EXPECT_FALSE(logged("erfolgreich gepostet"));
  // The log is not cleared in between, so the three are one from the ranking and one from each
  // post.
  EXPECT_EQ(capture->count("reply is not readable"), 3);
}

TEST_F(OddRepliesTest, UnusableSecretInACreateReplyIsNotKept) {
  std::string secret;
  OddServer odd([&](const Request&, Response& res) {
    // The handler holds secret by reference, so each pass of the loop below changes the header of
    // the next reply.
    res.set_header("X-Player-Secret", secret);
    res.set_content("Anna#12", "text/plain");
  });
  connect(odd.baseUrl());
  for (const std::string& bad : {std::string(513, 'a'), std::string("zwei teile")}) {
    // Labels a failure by length, 513 or 10, without printing the value.
    SCOPED_TRACE(bad.size());
    secret = bad;
    capture->clear();
    ASSERT_TRUE(run(web->PostCreateUser("Anna")));
    // Only the secret is dropped; the name in the same reply is still taken over.
    EXPECT_EQ(web->lastUser, "Anna#12");
    EXPECT_EQ(link->secrets().size(), 0u);
    EXPECT_EQ(levelOf("player secret in the reply is unusable"), LogLevel::Warn);
    EXPECT_FALSE(logged(bad));
  }
  EXPECT_TRUE(web->userCreated);
}

// Each name request starts from cleared flags: a caller never takes the
// answer to an earlier request for its own, and learns when nothing will come.
TEST_F(OddRepliesTest, NameRequestsClearTheirFlagsAndTellAFailureWithoutReply) {
  int status = 200;
  std::string body = "Anna#12";
  OddServer odd([&](const Request&, Response& res) {
    res.status = status;
    res.set_content(body, "text/plain");
  });
  int closedPort;
  {
    RawListener gone;
    closedPort = gone.port();
  }
  connect(odd.baseUrl());
  ASSERT_TRUE(run(web->PostCreateUser("Anna")));
  EXPECT_TRUE(web->userCreated);
  EXPECT_EQ(web->nameReplyStatus, 200);

  // Only the address changes. The runner keeps the raised flag, the status 200 and the name
  // "Anna#12" from the first request, so the checks below prove that the new request reset them.
  web->SERVER_URI = "http://127.0.0.1:" + std::to_string(closedPort) + "/api/v2/";
  ASSERT_TRUE(run(web->PostCreateUser("Berta")));
  EXPECT_FALSE(web->userCreated);
  EXPECT_TRUE(web->nameRequestFailed);
  // Zero stands for no reply at all, as opposed to a refusal, which has a status.
  EXPECT_EQ(web->nameReplyStatus, 0);
  EXPECT_EQ(web->lastUser, "");

  web->userUpdated = true;  // left over from an earlier change
  ASSERT_TRUE(run(web->PostChangeUsername("Anna#12", "Carla")));
  EXPECT_FALSE(web->userUpdated);
  EXPECT_TRUE(web->nameRequestFailed);

  web->SERVER_URI = odd.baseUrl();
  status = 400;
  body = R"({"success":false,"error":"invalid new name"})";
  ASSERT_TRUE(run(web->PostChangeUsername("Anna#12", "Carla")));
  // The flag means that an answer arrived, not that the rename was accepted. A caller has to look
  // at nameReplyStatus, here 400, to tell the two apart.
  EXPECT_TRUE(web->userUpdated);
  EXPECT_FALSE(web->nameRequestFailed);
  EXPECT_EQ(web->nameReplyStatus, 400);
}

TEST_F(OddRepliesTest, NicknameWithoutHashSendsNothing) {
  OddServer odd([](const Request&, Response& res) { res.set_content("{}", "application/json"); });
  connect(odd.baseUrl());
  frames(1);  // the stand-in board (no rows) says so at its start
  capture->clear();
  // The routine still finishes normally, so a caller waiting for it is not left hanging.
  ASSERT_TRUE(run(web->GetHighscoreRange("OhneRaute", toBoard())));
  // Gives a request sent late the chance to show up before the count is read.
  frames(3);
  EXPECT_EQ(odd.requests, 0);
  EXPECT_TRUE(capture->lines().empty());
}

TEST_F(OddRepliesTest, TenCharacterReplyReportsSize20) {
  // Ten characters, twelve bytes: the figure counts UTF-16 units, not bytes.
  OddServer odd([](const Request&, Response& res) { res.set_content("{\"n\":\"\xC3\xA4\xC3\xB6\"}", "application/json"); });
  connect(odd.baseUrl());
  ASSERT_TRUE(run(web->GetMoney("a#1")));
  // Ten UTF-16 units of two bytes each make 20; doubling the twelve UTF-8 bytes would give 24.
  EXPECT_TRUE(logged("Filesize (GetMoney): 20"));
  // Four UTF-8 bytes become two units, hence 4.
  EXPECT_EQ(WebRequest::textSize("\xF0\x9F\x8D\xBA"), 4u);  // beyond the BMP: a surrogate pair
  // Two characters, 2 * 2 = 4. The literal is split because the hex escape would otherwise take
  // the "a" as a further digit.
  EXPECT_EQ(WebRequest::textSize("\xFF" "a"), 4u);          // a stray byte counts as one character
}

TEST_F(OddRepliesTest, DownloadProgressIsZeroUntilWatchedThenTheLastSample) {
  // Announces 100 bytes but sends 50, so the transfer stands at 50% until its time-out.
  RawListener half("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'x'));
  connect("http://127.0.0.1:" + std::to_string(half.port()) + "/api/v2/");
  EXPECT_EQ(web->getDownloadProgress(), 0.0f);

  HttpRequestOptions o;
  o.url = "http://127.0.0.1:" + std::to_string(half.port()) + "/file";
  o.timeoutSeconds = 0.3;
  auto req = http->send(o);
  RoutineHandle watcher = caller->startRoutine(web->progress(req));
  ASSERT_TRUE(runUntil([&] { return logged("HiLogCat: Downloading : 50%"); }));
  EXPECT_EQ(web->getDownloadProgress(), 50.0f);

  // The transfer ends (here by its time-out); the watcher stops and keeps the last sample.
  ASSERT_TRUE(runUntil([&] { return !engine->routines().isRunning(watcher); }));
  EXPECT_TRUE(req->networkError());
  EXPECT_EQ(web->getDownloadProgress(), 50.0f);
}

TEST_F(OddRepliesTest, PlainHttpToARemoteHostIsRefusedBeforeAnyConnection) {
  connect("http://192.0.2.7:8080/api/v2/");  // documentation range: must never be contacted
  // Started by hand with no frame run afterwards, so whatever is checked below happened inside
  // startRoutine itself.
  RoutineHandle h = caller->startRoutine(web->PostCreateUser("Anna"));
  // Refused while the request was built: nothing in flight, done without a frame.
  EXPECT_EQ(http->inFlight(), 0u);
  EXPECT_FALSE(engine->routines().isRunning(h));
  EXPECT_EQ(levelOf("HTTP: refused to send credentials over plain HTTP to 192.0.2.7"), LogLevel::Warn);
  EXPECT_TRUE(logged("Error While Sending: refused"));
  EXPECT_FALSE(web->userCreated);
}

TEST_F(OddRepliesTest, RemovedCallerCancelsItsTransfer) {
  RawListener silent;
  connect("http://127.0.0.1:" + std::to_string(silent.port()) + "/api/v2/");
  caller->startRoutine(web->GetGhostForLevel("Brauerei1"));
  // Waits until the connection is accepted, so that the caller is removed while a transfer is
  // really under way.
  ASSERT_TRUE(runUntil([&] { return silent.accepted() == 1; }));
  EXPECT_EQ(http->inFlight(), 1u);
  engine->destroy(&caller->gameObject());
  frames(2);
  EXPECT_EQ(http->inFlight(), 0u);
  // Cancelling is not a failure: the routine ends without an error line and without loading the
  // map, as it would after a time-out.
  EXPECT_FALSE(logged("Error While Sending"));
  EXPECT_NE(engine->scenes().activeScene().name(), "MapScene");
}

}  // namespace
}  // namespace wompel::nettest
