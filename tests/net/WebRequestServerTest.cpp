// The runner against the real score server, in-process on 127.0.0.1.
#include <sys/stat.h>

#include "app/BotRuns.h"
#include "data/LevelCatalogue.h"
#include "net/protocol/GhostJson.h"
#include "net/protocol/TextRules.h"
#include "net/NetFixture.h"
#include "server/ScoreServer.h"

namespace wompel::nettest {
namespace {

class WebRequestServerTest : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    server::ServerOptions o;
    o.port = 0;
    o.dbPath = (dir / "scores.db").string();
    o.apiToken = kToken;
    o.threads = 4;
    o.checkRuns = checkRuns;
    o.log = [](std::string_view) {};
    const int port = server.start(o);
    connect("http://127.0.0.1:" + std::to_string(port) + "/api/v2/");
  }
  void TearDown() override {
    http->closeConnections();  // else the stop waits for the kept-alive connection
    server.stop();
    NetTest::TearDown();
  }
  // Registers and answers the full nickname.
  std::string registerName(const std::string& name) {
    EXPECT_TRUE(run(web->PostCreateUser(name)));
    EXPECT_TRUE(web->userCreated);
    return web->getLastCreatedUser();
  }
  void expectNoSecretInLog() {
    const std::string secret = link->secrets().get(web->lastUser);
    for (const auto& line : capture->lines()) {
      EXPECT_EQ(line.find(kToken), std::string::npos) << line;
      if (!secret.empty()) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
      }
    }
  }
  server::ScoreServer server;
  // These round trips store opaque ghost texts; RefusedRun switches the checks on.
  bool checkRuns = false;
};

TEST_F(WebRequestServerTest, RegistrationStoresNicknameAndSecret) {
  Routine r = web->PostCreateUser("Jörg Maß");
  frames(2);  // creating the routine sends nothing
  EXPECT_FALSE(web->userCreated);
  ASSERT_TRUE(run(std::move(r)));

  const std::string full = web->getLastCreatedUser();
  EXPECT_TRUE(full.starts_with("JoergMass#")) << full;
  EXPECT_TRUE(logged("Filesize (PostCreateUser): " + std::to_string(2 * full.size())));
  EXPECT_TRUE(logged("HiLogCat: user " + full + " erfolgreich erstellt"));

  EXPECT_FALSE(link->secrets().get(full).empty());
  struct stat st{};
  ASSERT_EQ(::stat((dir / PlayerSecrets::kFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  expectNoSecretInLog();
}

TEST_F(WebRequestServerTest, PostsRankingMoneyAndGhostRoundTrip) {
  const std::string full = registerName("Anna");

  ASSERT_TRUE(run(web->PostPostHighscore(full, 1500, "Brauerei1", "", true)));  // userCreated already raised
  EXPECT_TRUE(web->userHSUpdated);
  EXPECT_TRUE(logged("Filesize (PostPostHighscore): "));
  EXPECT_TRUE(logged("Highscore: {\"nickname\":\"" + full + "\""));
  EXPECT_TRUE(logged(" Highscore erfolgreich gepostet "));

  ASSERT_TRUE(run(web->PostSaveScoreForLevel(full, 900, "Saarbrücken1", "[]ROTATION[]WHEELS1SPOILER0EXHAUST0SKIN2")));
  const std::string body = buildPostSaveScoreForLevel(kToken, full, 900, "Saarbrücken1",
                                                      "[]ROTATION[]WHEELS1SPOILER0EXHAUST0SKIN2")
                               .body;
  EXPECT_TRUE(logged("Filesize (PostPostHighscore (UPLOAD)): " + std::to_string(body.size())));
  EXPECT_TRUE(logged(" Score erfolgreich gepostet "));

  ASSERT_TRUE(run(web->GetHighscoreRange(full, toBoard())));
  EXPECT_EQ(web->highscores.me.nickname, full);
  EXPECT_EQ(web->highscores.me.money, "1500");
  ASSERT_FALSE(web->highscores.ranks.empty());
  EXPECT_EQ(board->hrhUpdates, 1);
  EXPECT_EQ(board->highScores.me.nickname, full);
  EXPECT_TRUE(logged("Filesize (GetHighscoreRange): "));

  ASSERT_TRUE(run(web->GetMoney(full)));
  EXPECT_TRUE(logged("Filesize (GetMoney): "));
  ASSERT_TRUE(run(web->PostUpdateMoney(full, 2000)));
  EXPECT_TRUE(logged("Filesize (PostUpdateMoney): "));

  ASSERT_TRUE(run(web->GetGhostForLevel("Saarbrücken1")));
  EXPECT_TRUE(web->ghostIsReady);
  EXPECT_NE(web->getGhostString().find("WHEELS1SPOILER0EXHAUST0SKIN2"), std::string::npos);
  EXPECT_EQ(engine->scenes().switchPending(), false);
  EXPECT_FALSE(logged("Error While Sending"));
  expectNoSecretInLog();
}

TEST_F(WebRequestServerTest, ChangeNameMovesSecretAndFlushesSettings) {
  const std::string old = registerName("Otto");
  const std::string secret = link->secrets().get(old);
  const int flushesBefore = settings.flushes;

  ASSERT_TRUE(run(web->PostChangeUsername(old, "Ötzi")));
  EXPECT_TRUE(web->userUpdated);
  const std::string renamed = web->lastUser;
  EXPECT_TRUE(renamed.starts_with("Oetzi#")) << renamed;
  EXPECT_TRUE(logged("HiLogCat: last user: " + renamed));
  EXPECT_TRUE(logged("Filesize (PostChangeUsername): " + std::to_string(2 * ("{\"nickname\":\"" + renamed + "\"}").size())));
  EXPECT_GT(settings.flushes, flushesBefore);
  EXPECT_TRUE(link->secrets().get(old).empty());
  EXPECT_EQ(link->secrets().get(renamed), secret);

  // The moved secret is what lets the new name write.
  ASSERT_TRUE(run(web->PostPostHighscore(renamed, 77, "Brauerei1", "", false)));
  EXPECT_TRUE(logged("Highscore: {\"nickname\":\"" + renamed + "\",\"money\":\"77\""));
  // The secret survives a restart of the game.
  PlayerSecrets reloaded(dir / PlayerSecrets::kFileName);
  EXPECT_EQ(reloaded.get(renamed), secret);
}

TEST_F(WebRequestServerTest, WritesWithoutTheSecretAreAnsweredWithAnErrorBody) {
  const std::string full = registerName("Berta");
  link->secrets().move(full, "someone#else");  // as if the secrets file were lost
  ASSERT_TRUE(run(web->PostPostHighscore(full, 5, "Brauerei1", "", false)));
  // A status of 400 or above is the server's no: logged as refused, never as a success.
  EXPECT_FALSE(web->userHSUpdated);
  EXPECT_TRUE(web->lastPostRefused);
  EXPECT_FALSE(web->lastPostQueued);
  EXPECT_TRUE(logged("Error While Sending: PostPostHighscore refused (HTTP status 403: player secret missing"));
  EXPECT_FALSE(logged("erfolgreich gepostet"));
  EXPECT_TRUE(link->queue().empty()) << "a refused write is not sent again";

  // A refused rename (an error page as reply) leaves the secret with the old name.
  link->secrets().move("someone#else", full);
  ASSERT_TRUE(run(web->PostChangeUsername(full, "a#b")));
  EXPECT_TRUE(web->userUpdated);
  EXPECT_FALSE(link->secrets().get(full).empty());
  EXPECT_EQ(link->secrets().size(), 1u);
}

TEST_F(WebRequestServerTest, HighscorePostWithCreateNewUserWaitsForTheRegistration) {
  RoutineHandle h = caller->startRoutine(web->PostPostHighscore("Carla#1", 10, "Brauerei1", "", true));
  frames(30);
  EXPECT_TRUE(engine->routines().isRunning(h));
  EXPECT_FALSE(logged("Filesize (PostPostHighscore)"));
  EXPECT_FALSE(logged("PostPostHighscore refused"));
  registerName("Carla");
  ASSERT_TRUE(runUntil([&] { return !engine->routines().isRunning(h); }));
  // Sent now; the server knows no "Carla#1" (it gave another suffix): a 404
  // may as well be the wrong server, so the write is kept for a later try.
  EXPECT_TRUE(logged("Error While Sending: PostPostHighscore not delivered (HTTP status 404: unknown player)"));
  EXPECT_EQ(link->queue().size(), 1u);
}

// With the run checks on and the shipped level data, as the game's own server runs.
class ShippedLevelsTest : public WebRequestServerTest {
protected:
  ShippedLevelsTest() { checkRuns = true; }
  // A challenge's ghost request on a fresh runner, as a race makes it; the reply read.
  Result<Ghost> challengeGhost(const std::string& level) {
    web->ghostIsReady = false;
    web->currentGhostString.clear();
    if (!run(web->GetGhostForLevel(level)) || !web->ghostIsReady) return ProtocolError{"no ghost reply"};
    return readGhostRecord(web->getGhostString());
  }
};

// Every level by the identifier the race passes (level name and its default
// version 1, umlauts and all): a newcomer's challenge gets the level's bot, a
// player's run is kept, and the next newcomer races that run.
TEST_F(ShippedLevelsTest, EveryLevelHandsOutAGhostAndKeepsARun) {
  const std::string player = registerName("Rita");
  for (int i = 0; i < kLevelCount; ++i) {
    const std::string level = serverLevelId(levelName(i), 1);
    SCOPED_TRACE(level);
    const Result<Ghost> bot = challengeGhost(level);
    ASSERT_TRUE(bot) << bot.error();
    EXPECT_EQ(bot->nickname, botNickname(i));

    web->userHSUpdated = false;
    ASSERT_TRUE(run(web->PostSaveScoreForLevel(player, bot->points, level, bot->ghost)));
    EXPECT_TRUE(web->userHSUpdated);
    EXPECT_FALSE(web->lastPostRefused);

    const Result<Ghost> next = challengeGhost(level);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->nickname, player);
    EXPECT_EQ(next->ghost, bot->ghost);
  }
  EXPECT_FALSE(logged("Error While Sending"));
}

// HTTPS to the real server with the self-signed certificate in tests/data/net/tls
// (made for IP 127.0.0.1 only, valid for a hundred years).
class HttpsTest : public NetTest {};

TEST_F(HttpsTest, ChecksTheCertificateAndTheHostName) {
  const std::string tls = std::string(WOMPEL_TEST_DATA_DIR) + "/net/tls/";
  server::ServerOptions o;
  o.port = 0;
  o.dbPath = (dir / "scores.db").string();
  o.apiToken = kToken;
  o.tlsCert = tls + "cert.pem";
  o.tlsKey = tls + "key.pem";
  o.threads = 2;
  o.log = [](std::string_view) {};
  server::ScoreServer server;
  const std::string port = std::to_string(server.start(o));
  connect("https://127.0.0.1:" + port + "/api/v2/");

  ASSERT_TRUE(run(web->PostCreateUser("Tina")));  // not signed by anyone the system trusts
  EXPECT_FALSE(web->userCreated);
  EXPECT_TRUE(logged("Error While Sending: SSL certificate problem")) << capture->lines().back();

  http->settings().caFile = tls + "cert.pem";
  web->SERVER_URI = "https://localhost:" + port + "/api/v2/";  // trusted, but not made for this name
  capture->clear();
  ASSERT_TRUE(run(web->PostCreateUser("Tina")));
  EXPECT_FALSE(web->userCreated);
  EXPECT_TRUE(logged("Error While Sending: ")) << capture->lines().back();

  web->SERVER_URI = "https://127.0.0.1:" + port + "/api/v2/";
  ASSERT_TRUE(run(web->PostCreateUser("Tina")));
  EXPECT_TRUE(web->userCreated);
  EXPECT_TRUE(web->lastUser.starts_with("Tina#")) << web->lastUser;
  EXPECT_FALSE(link->secrets().get(web->lastUser).empty());
  http->closeConnections();
  server.stop();
}

}  // namespace
}  // namespace wompel::nettest
