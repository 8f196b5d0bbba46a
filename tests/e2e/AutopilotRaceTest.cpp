// The autopilot drives the whole brewery level headless: completion
// bookkeeping in the settings file, the posts on the real score server, and a
// golden end-state hash that shows any change of the race's physics.
#include <chrono>
#include <cstdio>

#include "AutopilotSupport.h"
#include "data/SettingsKeys.h"
#include "net/ScoreServerLink.h"
#include "net/WebRequest.h"
#include "net/protocol/GhostJson.h"
#include "platform/FileSettingsStore.h"
#include "platform/http/HttpClient.h"
#include "server/ScoreServer.h"

namespace wompel::test {
namespace {

constexpr int kRaceFrames = 60 * 150;  // the level takes about 80 s

TEST(AutopilotRace, FinishesTheBreweryFromAFreshDataFolderAndPostsTheRun) {
  const std::string token = "A7t0P1l0tA7t0P1l0tA7t0P1l0tA7t0P1l0tA7t0P1l0tA7t0P1l0tA7t0P1l0";
  const auto dir = freshDataFolder("autopilot");
  server::ScoreServer server;
  const int port = server.start("127.0.0.1", 0, (dir / "scores.db").string(), token);
  ASSERT_GT(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/v2/";
  {
    BotRace race(dir, [&](Engine& e) {
      // What the menu stores for a new player before the map opens: nothing finished yet.
      e.settings().setInt(keys::HighestLevelCompleted, -1);
      e.settings().setInt(keys::HighestLevelCompletedAnimation, -1);
      HttpSettings hs;
      hs.headlessWaitMillis = 2;
      e.emplaceSystem<HttpSystem>(e.log(), hs);
      e.emplaceSystem<ScoreServerLink>(ScoreServerSettings{base, token, {}});
    });
    IngameManager& m = race.igm();
    // Real time for the server's answers, frames for the race.
    auto waitFor = [&](const std::function<bool()>& done) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!done() && std::chrono::steady_clock::now() < until) race.frame();
      return done();
    };
    ASSERT_TRUE(race.until([&] { return m.wr.get() != nullptr; }, 600)) << "the race adds its score client";
    m.startRoutine(m.wr->PostCreateUser("Robo"));
    ASSERT_TRUE(waitFor([&] { return !m.wr->lastUser.empty(); }));
    const std::string me = m.wr->lastUser;
    race.engine->settings().setString(keys::PlayerNameWithHashtag, me);

    ASSERT_TRUE(race.until([&] { return m.completionscreenShown; }, kRaceFrames)) << "x " << m.lastCheckpoint.x;
    EXPECT_GE(m.lifes, 3) << "no life lost";
    EXPECT_GE(race.autopilot->somersaults(), 2);
    EXPECT_GE(m.time, 60);
    EXPECT_LE(m.time, 120);
    ASSERT_GT(m.finalScore, 0);
    ASSERT_TRUE(waitFor([&] {
      return race.log->contains(" Score erfolgreich gepostet ") && race.log->contains(" Highscore erfolgreich gepostet ");
    }));
    EXPECT_FALSE(race.log->contains("\"success\":false"));

    // The level's ghost on the server is this run, under this player's name.
    m.wr->ghostIsReady = false;
    m.startRoutine(m.wr->GetGhostForLevel("Brauerei1"));
    ASSERT_TRUE(waitFor([&] { return m.wr->ghostIsReady; }));
    Result<Ghost> record = readGhostRecord(m.wr->currentGhostString);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->nickname, me);
    EXPECT_FALSE(record->ghost.empty());
    race.engine->settings().flush();
  }
  server.stop();

  // The bookkeeping, as the next start of the game reads it.
  FileSettingsStore stored(dir / "settings.json");
  const int32_t score = stored.getInt(std::string(keys::HighscorePrefix) + "Brauerei");
  EXPECT_GT(score, 0);
  EXPECT_EQ(stored.getInt(keys::Money), score);
  EXPECT_EQ(stored.getInt(keys::HighestLevelCompleted), 0) << "the brewery is the first level";
  EXPECT_EQ(stored.getInt(keys::HighestLevelCompletedAnimation), 0) << "the map animates the next level's unlock";
  std::filesystem::remove_all(dir);
}

TEST(BreweryScenery, RespawnPutsTheDriftingLayersBackToTheCheckpoint) {
  const auto dir = freshDataFolder("scenery");
  BotRace race(dir);
  IngameManager& m = race.igm();
  ASSERT_TRUE(race.until([&] { return m.time > 8; }, 1200));
  GameObject* fern = race.engine->find("Level/Kulisse/Wolken/WolkenFern");
  GameObject* still = race.engine->find("Level/Kulisse/Wolken/Ruhig");
  ASSERT_TRUE(fern && still);
  m.crash();
  ASSERT_TRUE(race.until([&] { return !m.isCrashed; }, 400));
  // The respawn's frame placed the layer; the next frames drift it a little.
  EXPECT_NEAR(fern->transform().position().x, m.getLastCheckpointX(), 0.2f);
  EXPECT_NE(still->transform().position().x, m.getLastCheckpointX());
  race.quit();
  std::filesystem::remove_all(dir);
}

uint64_t finishHash() {
  const auto dir = freshDataFolder("determinism");
  BotRace race(dir);
  IngameManager& m = race.igm();
  EXPECT_TRUE(race.until([&] { return m.playerHasFinished; }, kRaceFrames));
  GameObject* car = m.WompelCar.get();
  const Vec3 p = car->transform().position();
  std::printf("finish at x %.4f y %.4f rot %.4f score %d time %.4f\n", p.x, p.y,
              car->getComponent<Rigidbody2D>()->rotation(), m.score, m.time);
  const uint64_t h = finishStateHash(m);
  race.quit();
  std::filesystem::remove_all(dir);
  return h;
}

TEST(AutopilotRace, TwoRunsEndInTheSameStateAndMatchTheGoldenHash) {
  const uint64_t first = finishHash();
  const uint64_t second = finishHash();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, kBreweryGoldenFinish) << "new golden value: 0x" << std::hex << first;
}

}  // namespace
}  // namespace wompel::test
