// The road a new player takes: the map opens on the brewery, the autopilot
// finishes it, the race goes back to the map, and the map draws the road to
// Velmarn and opens it.
#include <chrono>

#include "AutopilotSupport.h"
#include "data/SettingsKeys.h"
#include "map/LevelLoader.h"
#include "map/MyAnimatorScript.h"
#include "platform/present/UiSystem.h"
#include "platform/present/Ui.h"

namespace wompel::test {
namespace {

using A = MyAnimatorScript;

GameObject* look(Engine& e, int level, int which) {
  GameObject* levels = e.scenes().activeScene().findPath("Canvas/MapParent/Map/Levels");
  return levels && levels->child(level) ? levels->child(level)->child(which) : nullptr;
}
bool shown(Engine& e, int level, int which) {
  GameObject* l = look(e, level, which);
  return l && l->activeInHierarchy();
}

TEST(MapAfterTheBrewery, TheAutopilotsFinishOpensVelmarnWithTheUnlock) {
  const auto dir = freshDataFolder("map");
  BotRace race(dir, [](Engine& e) {
    e.settings().setInt(keys::HighestLevelCompleted, -1);
    e.settings().setInt(keys::HighestLevelCompletedAnimation, -1);
    e.settings().setInt(keys::LastLevelSelected, 0);
  });
  Engine& e = *race.engine;
  // The map first, as the menu's "Start" leaves it: only the brewery is open.
  ASSERT_TRUE(e.scenes().loadScene("MapScene"));
  race.frame();
  race.frame();
  EXPECT_TRUE(shown(e, 0, A::kOpen));
  for (int i = 1; i < 9; ++i) EXPECT_TRUE(shown(e, i, A::kLocked)) << i;
  // The brewery's mode screen, single-player.
  GameObject* open = look(e, 0, A::kOpen);
  e.system<UiSystem>()->setSelected(open);
  open->getComponent<Button>()->click();
  e.scenes().activeScene().findPath("Canvas/ModeScreen/Panel/SingleButton")->getComponent<Button>()->click();
  // The overlay holds the race back for a second of real time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!e.findWithTag("IngameManager") && std::chrono::steady_clock::now() < end) race.frame();
  ASSERT_NE(e.findWithTag("IngameManager"), nullptr);
  race.frame();

  IngameManager& m = race.igm();
  ASSERT_TRUE(race.until([&] { return m.completionscreenShown; }, 60 * 150));
  m.loadMap();
  ASSERT_TRUE(race.until([&] { return e.scenes().activeScene().name() == "MapScene"; }, 5));
  race.frame();
  EXPECT_TRUE(race.log->contains("levelIndex: 1")) << "the map heads for Velmarn";
  EXPECT_TRUE(shown(e, 0, A::kRoad)) << "the road to Velmarn draws itself";
  EXPECT_TRUE(shown(e, 1, A::kLocked)) << "until the wait is over";
  ASSERT_TRUE(race.until([&] { return shown(e, 1, A::kOpen); }, 200));
  EXPECT_TRUE(shown(e, 0, A::kCompleted));
  EXPECT_EQ(e.settings().getInt(keys::LastLevelSelected), 1);
  EXPECT_EQ(e.settings().getInt(keys::HighestLevelCompletedAnimation), -1);
  race.quit();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::test
