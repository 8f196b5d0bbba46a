// `wompelcar --headless --autopilot` drives the brewery race on its own and
// ends with it; what it earned is in the settings file of its data folder.
#include <sstream>

#include "AutopilotSupport.h"
#include "app/HeadlessRunner.h"
#include "data/SettingsKeys.h"
#include "platform/FileSettingsStore.h"

namespace wompel::test {
namespace {

TEST(AutopilotFlag, AHeadlessBotRaceEndsByItselfAndKeepsItsScore) {
  const auto dir = freshDataFolder("flag");
  std::ostringstream out, err;
  const int rc = runGame("wompelcar", {"--headless", "--autopilot", "--scene", "levelBrauerei", "--data-dir", dir.string(),
                                        "--config", (dir / "config.json").string()},
                         out, err);
  EXPECT_EQ(rc, 0) << err.str();
  FileSettingsStore stored(dir / "settings.json");
  const int32_t score = stored.getInt(std::string(keys::HighscorePrefix) + "Brauerei");
  EXPECT_GT(score, 0);
  EXPECT_EQ(stored.getInt(keys::Money), score);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::test
