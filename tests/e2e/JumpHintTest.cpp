// The brewery teaches the jump as its first obstacle comes on screen, once
// per race; the towns trust the player to know it.
#include "AutopilotSupport.h"
#include "platform/present/Camera.h"
#include "platform/present/device/Device.h"
#include "race/JumpHint.h"
#include "track/Obstacle.h"

namespace wompel::test {
namespace {

// The toasts of one race, with the car's x and the first obstacle's place on screen when each came.
struct ToastSeen {
  std::string text;
  float carX = 0, firstObstacleViewportX = 0;
};

std::vector<ToastSeen> toastsOfARace(const std::string& scene, const std::string& tag) {
  const auto dir = freshDataFolder(tag);
  std::vector<ToastSeen> seen;
  {
    AutopilotOptions novice;
    novice.driver = AutopilotDriver::Novice;
    BotRace race(dir, {}, scene, false, novice);
    IngameManager& m = race.igm();
    auto* device = race.engine->system<Device>();
    std::string last;
    for (int i = 0; i < 60 * 200 && !m.completionscreenShown; ++i) {
      race.frame();
      const auto& toast = device->currentToast();
      const std::string now = toast ? toast->text : "";
      if (!now.empty() && now != last) {
        ToastSeen t{now, m.WompelCar->transform().position().x, 2};
        for (Obstacle* o : race.engine->findObjectsOfType<Obstacle>()) {
          const Vec3 at = o->gameObject().transform().position();
          if (at.x > t.carX)
            t.firstObstacleViewportX =
                std::min(t.firstObstacleViewportX, Camera::main(*race.engine)->worldToViewportPoint(at).x);
        }
        seen.push_back(t);
      }
      last = now;
    }
  }
  std::filesystem::remove_all(dir);
  return seen;
}

TEST(JumpHint, TheBreweryTeachesTheJumpOnceAsItsFirstObstacleComesOnScreen) {
  const auto toasts = toastsOfARace("levelBrauerei", "hint");
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].text, jumpHintText(kKeyboardBuild));
  EXPECT_GT(toasts[0].carX, 100) << "not at the start, where nothing needs a jump yet";
  EXPECT_GT(toasts[0].firstObstacleViewportX, 0.7f);
  EXPECT_LT(toasts[0].firstObstacleViewportX, 1.0f);
  EXPECT_TRUE(toastsOfARace("levelTrier", "hint-trier").empty());
}

}  // namespace
}  // namespace wompel::test
