// Every obstacle of the brewery level, at the size the level gives it, can be
// jumped: a single jump clears it when it starts anywhere in a window of at
// least 0.3 s of driving.
#include "JumpWindow.h"

namespace wompel::test {
namespace {

TEST(Fairness, EveryPlainObstacleHasAWideJumpWindow) {
  const struct {
    const char* prefab;
    Vec3 scale;
  } cases[] = {
      {"obstacle_bierfkasten", {1.35f, 1.35f, 1}}, {"obstacle_fass", {1.35f, 1.35f, 1}},
      {"obstacle_kiste", {1.35f, 1.35f, 1}},       {"obstacle_schild", {1.35f, 1.35f, 1}},
      {"obstacle_schild_2", {1.35f, 1.35f, 1}},    {"obstacle_melone", {1.35f, 1.35f, 1}},
      {"obstacle_mainzl", {1.35f, 1.35f, 1}},      {"obstacle_blume", {1.35f, 1.35f, 1}},
      {"obstacle_pit", {1.6f, 1.6f, 1}},           {"obstacle_fluss", {2, 1, 1}},
  };
  const float speed = flatSpeed();
  ASSERT_GT(speed, 1);
  for (const auto& c : cases) {
    const JumpWindow w = jumpWindow(c.prefab, c.scale);
    EXPECT_GE(w.seconds(speed), 0.3f) << c.prefab << ": clear from " << w.first << " to " << w.last;
  }
}

}  // namespace
}  // namespace wompel::test
