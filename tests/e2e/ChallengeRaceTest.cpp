// A fresh install races the brewery's bot: the map's challenge flag, the game's
// embedded score server handing out the shipped bot run, the autopilot at the
// wheel, and the result the lengths of the two runs decide, with its score. Also: the
// shipped bot runs still fit the level scenes they were recorded on.
#include <chrono>
#include <cstdlib>

#include "AutopilotSupport.h"
#include "app/BotRuns.h"
#include "app/Config.h"
#include "app/EmbeddedServer.h"
#include "data/SettingsKeys.h"
#include "net/WebRequest.h"
#include "platform/FileSettingsStore.h"
#include "platform/Resources.h"
#include "platform/present/Ui.h"
#include "net/protocol/GhostText.h"
#include "server/RunCheck.h"

namespace wompel::test {
namespace {

std::string shippedAssetDir() {
  const char* env = std::getenv("WOMPEL_ASSET_DIR");
  return env && *env ? env : WOMPEL_SOURCE_ASSET_DIR;
}

// The bot's run and the player's are replayed and recorded one sample per
// physics step from the same step on, so the shorter one was faster.
TEST(ChallengeRace, AFreshInstallRacesTheBreweryBotAndScoresTheResult) {
  const auto data = server::LevelData::load(shippedAssetDir() + "/ghosts");
  const server::LevelFacts* brewery = data->find("Brauerei1");
  ASSERT_TRUE(brewery && brewery->bot) << data->error();
  const auto botRun = parseGhostText(brewery->bot->ghost);
  ASSERT_TRUE(botRun) << botRun.error();
  const auto botSamples = static_cast<long>(botRun->positions.size());
  const auto dir = freshDataFolder("challenge");
  std::unique_ptr<EmbeddedServer> embedded;
  int32_t raw = 0;
  bool lost = false;
  {
    BotRace race(dir, [&](Engine& e) {
      // What the map stores for its challenge button on the brewery.
      e.settings().setInt(keys::IsMultiplayerActive, 1);
      e.settings().setInt(keys::LastLevelSelected, 0);
      e.settings().setString(keys::PlayerNameWithHashtag, "Neu#1234");
      Config c;
      c.apiToken = "E2eT0k3nE2eT0k3nE2eT0k3nE2eT0k3nE2eT0k3nE2eT0k3nE2eT0k3nE2eT0";
      embedded = EmbeddedServer::install(e, c, dir, true);
    });
    ASSERT_TRUE(embedded && embedded->running());
    IngameManager& m = race.igm();
    race.frame();  // the race starts
    ASSERT_TRUE(m.isMultiplayer);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m.enemyNameShown && std::chrono::steady_clock::now() < until) race.frame();
    ASSERT_TRUE(m.enemyNameShown);
    EXPECT_EQ(m.myName->text, "Neu");
    EXPECT_EQ(m.enemyName->text, "Wompel-Bot");
    ASSERT_TRUE(race.until([&] { return m.completionscreenShown; }, 60 * 150));
    EXPECT_TRUE(m.ghostIsCreated);
    EXPECT_TRUE(m.isMultiplayer) << "the bot's run was read";
    raw = IngameManager::calculateScore(m.lifes, m.finalScore, m.time);
    const auto mySamples = static_cast<long>(m.ghostPositionList.size());
    ASSERT_GT(std::abs(mySamples - botSamples), 2) << "too close to tell who was faster";
    lost = botSamples < mySamples;
    EXPECT_EQ(m.outroAlreadySwitched, lost) << mySamples << " samples against the bot's " << botSamples;
    const std::string text = m.completionText->text;
    EXPECT_EQ(text, lost ? "Dein Gegner war leider schneller!\n\n" : "Du hast gegen Wompel-Bot gewonnen!\n\n");
    race.engine->settings().flush();
    embedded.reset();  // before the engine whose HTTP client it closes
  }
  FileSettingsStore stored(dir / "settings.json");
  const int32_t final = lost ? std::max(0, raw - 1500) : raw + 1500;
  EXPECT_EQ(stored.getInt(std::string(keys::HighscorePrefix) + "Brauerei"), final);
  EXPECT_EQ(stored.getInt(keys::Money), final);
  EXPECT_NE(stored.getString(keys::CurrentGhost).find("Wompel-Bot#0001"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// Rerun tools/botruns/record.sh when this fails: a level changed under its bot run.
TEST(BotRuns, TheShippedRunsStillMatchTheirLevels) {
  const std::string assets = shippedAssetDir();
  std::string error;
  const auto scenes = levelScenesOfBuild(assets, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_FALSE(scenes.empty());
  const auto data = server::LevelData::load(assets + "/ghosts");
  ASSERT_TRUE(data->error().empty()) << data->error();
  for (const std::string& scene : scenes) {
    const auto survey = surveyLevel(assets, scene, error);
    ASSERT_TRUE(survey) << error;
    const server::LevelFacts* facts = data->find(survey->level);
    ASSERT_NE(facts, nullptr) << scene << " has no bot run";
    EXPECT_EQ(facts->scene, survey->scene);
    EXPECT_NEAR(facts->startX, survey->startX, 1e-3) << scene;
    EXPECT_NEAR(facts->startY, survey->startY, 1e-3) << scene;
    EXPECT_NEAR(facts->finishX, survey->finishX, 1e-3) << scene;
    EXPECT_NEAR(facts->finishY, survey->finishY, 1e-3) << scene;
    EXPECT_EQ(facts->pickupPoints, survey->pickupPoints) << scene;
    EXPECT_EQ(facts->bottleOpeners, survey->bottleOpeners) << scene;
    ASSERT_TRUE(facts->bot.has_value()) << scene;
    EXPECT_EQ(facts->bot->nickname, botNickname(survey->levelIndex));
    EXPECT_EQ(server::checkRun(*facts, facts->bot->ghost, facts->bot->points), "") << scene;
  }
}

}  // namespace
}  // namespace wompel::test
