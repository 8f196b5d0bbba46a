// Every obstacle of the brewery level, at the size the level gives it, can be
// jumped: a single jump clears it when it starts anywhere in a window of at
// least 0.3 s of driving.
#include "TrackTestSupport.h"

namespace wompel::test {
namespace {

// Whether one jump, started when the obstacle's middle is `ahead` units in
// front of the car, carries the car past it without a crash.
bool clears(const char* prefab, Vec3 scale, float ahead) {
  TrackWorld w;
  w.ctl().jumpForce = 14;  // what the race manager gives the brewery car
  GameObject* o = w.place(prefab, {25, 0});
  o->transform().setLocalScale(scale);
  bool jumped = false;
  for (int i = 0; i < 400 && !w.crashed() && w.body().position().x < 32; ++i) {
    w.frames(1);
    if (!jumped && 25 - w.body().position().x <= ahead) {
      w.ctl().jump();
      jumped = true;
    }
  }
  return jumped && !w.crashed();
}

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
  TrackWorld probe;
  probe.frames(100);
  const float speed = probe.body().velocity().x;  // the bare car on flat ground
  ASSERT_GT(speed, 1);
  for (const auto& c : cases) {
    float first = -1, last = -1;
    for (float ahead = 1; ahead <= 8; ahead += 0.5f) {
      if (!clears(c.prefab, c.scale, ahead)) continue;
      if (first < 0) first = ahead;
      last = ahead;
    }
    EXPECT_GE((last - first) / speed, 0.3f) << c.prefab << ": clear from " << first << " to " << last;
  }
}

}  // namespace
}  // namespace wompel::test
