// The demo_net scene with the app's own network start-up: embedded server on
// 127.0.0.1, registration, score post and ranking, all headless.
#include "app/Config.h"
#include "app/EmbeddedServer.h"
#include "app/RegisterBehaviours.h"
#include "net/NetDemo.h"
#include "net/NetFixture.h"

namespace wompel::nettest {
namespace {

TEST(DemoNetScene, RegistersPostsAndFetchesTheRanking) {
  auto dir = freshDir();
  MemorySettingsStore settings;
  EngineOptions o;
  o.settings = &settings;
  Engine engine(o);
  registerBehaviours(engine.types());
  LogCapture capture(engine.log());
  Config config;
  config.apiToken = kToken;
  auto network = EmbeddedServer::install(engine, config, dir, true);
  ASSERT_TRUE(network->running());

  ASSERT_TRUE(engine.scenes().loadScene("demo_net"));
  int frames = 0;
  while (frames < 300 && !capture.contains("NetDemo: ranking with")) {
    engine.runFrame(1.0f / 60.0f);
    ++frames;
  }
  EXPECT_TRUE(capture.contains("HiLogCat: user Demo#"));
  EXPECT_TRUE(capture.contains(" Highscore erfolgreich gepostet "));
  EXPECT_TRUE(capture.contains("Filesize (GetHighscoreRange): "));
  EXPECT_TRUE(capture.contains("NetDemo: ranking with 1 players"));
  EXPECT_FALSE(capture.contains("Error While Sending"));
  for (const auto& line : capture.lines()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
  network.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::nettest
