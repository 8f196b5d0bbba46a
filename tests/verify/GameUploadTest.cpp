// The whole way: the game drives a race, records its inputs, posts the level
// score to the real server on 127.0.0.1, the server runs the race again on
// the engine and keeps it as verified, so it becomes the level's opponent.
#include <chrono>

#include "app/HeadlessLevel.h"
#include "data/SettingsKeys.h"
#include "net/ScoreServerLink.h"
#include "net/protocol/RaceInputs.h"
#include "platform/http/HttpClient.h"
#include "race/IngameManager.h"
#include "server/ServerFixture.h"
#include "verify/RunVerification.h"

namespace wompel::server::testing {
namespace {

class GameUpload : public ServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void adjust(ServerOptions& o) override {
    o.checkRuns = true;
    o.verifier = std::make_shared<EngineRunVerifier>(WOMPEL_SOURCE_ASSET_DIR, 1);
  }
};

// A single-player race, and a challenge against the opponent the server sends (the bot).
TEST_P(GameUpload, TheGamesRaceArrivesWithItsInputsAndIsKeptAsVerified) {
  const bool challenge = GetParam();
  const Player me = create("Fahrerin");
  HeadlessLevel h(WOMPEL_SOURCE_ASSET_DIR, true);
  Engine& engine = *h.engine;
  HttpSettings http;
  http.headlessWaitMillis = 5;
  engine.emplaceSystem<HttpSystem>(engine.log(), http);
  ScoreServerSettings s;
  s.baseUrl = "http://127.0.0.1:" + std::to_string(port) + "/api/v2/";
  s.apiToken = kToken;
  auto* link = engine.emplaceSystem<ScoreServerLink>(s);
  ASSERT_TRUE(link->secrets().set(me.nickname, me.secret));
  h.settings.setString(keys::PlayerNameWithHashtag, me.nickname);
  h.settings.setInt(keys::IsMultiplayerActive, challenge ? 1 : 0);

  std::string error;
  ASSERT_TRUE(h.load("levelBrauerei", error)) << error;
  IngameManager* race = h.race();
  for (int i = 0; i < 60 * 600 && !race->completionscreenShown; ++i) engine.runFrame(1.0f / 60);
  ASSERT_TRUE(race->completionscreenShown);
  ASSERT_FALSE(race->raceInputsToApi.empty());
  EXPECT_EQ(race->isMultiplayer, challenge);
  EXPECT_EQ(parseRaceInputs(race->raceInputsToApi)->opponentSamples > 0, challenge);
  // The writes go out after the race: wait for the server's answers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!link->queue().empty() && std::chrono::steady_clock::now() < deadline) engine.runFrame(1.0f / 60);
  ASSERT_TRUE(link->queue().empty()) << "the level score was not answered";
  EXPECT_EQ(allLog().find(" 422 "), std::string::npos) << allLog();

  // Verified, so it is the opponent another player gets (not the bot).
  auto r = get("/api/v2/highscore/wompelcar/ghost", {{"level", "Brauerei1"}});
  ASSERT_TRUE(r && r->status == 200);
  const auto g = nlohmann::json::parse(r->body);
  EXPECT_EQ(g["nickname"], me.nickname);
  EXPECT_EQ(g["ghost"], race->ghostStringToApi);
}

INSTANTIATE_TEST_SUITE_P(Races, GameUpload, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Challenge" : "SinglePlayer"; });

}  // namespace
}  // namespace wompel::server::testing
