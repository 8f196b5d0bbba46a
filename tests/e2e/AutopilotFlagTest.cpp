// `wompelcar --headless --autopilot` drives the brewery race on its own and
// ends with it; what it earned is in the settings file of its data folder.
#include <sstream>
#include <string>
#include <vector>

#include "AutopilotSupport.h"
#include "app/HeadlessRunner.h"
#include "data/SettingsKeys.h"
#include "platform/FileSettingsStore.h"

namespace wompel::test {
namespace {

TEST(AutopilotFlag, AHeadlessBotRaceEndsByItselfAndKeepsItsScore) {
  // Without a scene the bot takes the brewery too, not the menu.
  for (const std::vector<std::string>& scene : {std::vector<std::string>{"--scene", "levelBrauerei"}, {}}) {
    SCOPED_TRACE(scene.empty() ? "no scene" : scene[1]);
    const auto dir = freshDataFolder("flag");
    std::vector<std::string> args = {"--headless", "--autopilot", "--data-dir", dir.string(),
                                     "--config", (dir / "config.json").string()};
    args.insert(args.end(), scene.begin(), scene.end());
    std::ostringstream out, err;
    EXPECT_EQ(runGame("wompelcar", args, out, err), 0) << err.str();
    FileSettingsStore stored(dir / "settings.json");
    const int32_t score = stored.getInt(std::string(keys::HighscorePrefix) + "Brauerei");
    EXPECT_GT(score, 0);
    EXPECT_EQ(stored.getInt(keys::Money), score);
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace wompel::test
