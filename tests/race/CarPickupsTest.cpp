// The car driving through pickups, a checkpoint and the finish line, and the
// two race cameras following it (tests/data/car/scenes/carPickups.json).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <set>

#include "CarTestSupport.h"
#include "platform/Log.h"
#include "race/CameraFollow.h"

using namespace wompel;
using test::CarWorld;

namespace {

// Runs until the car's root is past x (or the car is gone).
void driveTo(CarWorld& w, float x) {
  for (int i = 0; i < 1000 && w.car() && w.car()->transform().position().x < x; ++i) w.frames(1);
}

TEST(CarPickups, EachKindCountsOnceAndDisappears) {
  CarWorld w("carPickups");
  IngameManager& igm = w.igm();
  const int lifes = igm.lifes;

  // Per pickup, in track order: name, score added, lives added, bottle chimes, opener sounds.
  struct Step {
    const char* name;
    float pastX;
    int score, lifes, chimes, openers;
  };
  const Step steps[] = {
      {"Bottle", 5.3f, 10, 0, 1, 0},   // a bottle: its value and the chime
      {"Hop", 8.3f, 20, 0, 0, 0},      // a hop cone: twice the value, silent
      {"Opener", 11.3f, 0, 1, 0, 1},   // an opener: one more life
      {"Empty", 14.3f, 0, 0, 0, 0},    // no flag: just gone
      {"Both", 16.3f, 10, 0, 1, 0},    // bottle and opener flags: only the bottle counts
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_NE(w.engine.find(s.name), nullptr);
    const int score = igm.score, life = igm.lifes;
    const int chimes = w.starts("wompelEinsammeln"), openers = w.starts("flaschenöffner");
    driveTo(w, s.pastX);
    EXPECT_EQ(w.engine.find(s.name), nullptr);
    EXPECT_EQ(igm.score - score, s.score);
    EXPECT_EQ(igm.lifes - life, s.lifes);
    EXPECT_EQ(w.starts("wompelEinsammeln") - chimes, s.chimes);
    EXPECT_EQ(w.starts("flaschenöffner") - openers, s.openers);
  }
  EXPECT_EQ(igm.lifes, lifes + 1);
}

TEST(CarPickups, OnlyThePlayerTakesAPickup) {
  CarWorld w("carPickups");
  // A loose wheel rolling through the bottle is not the car.
  w.car()->setActive(false);
  GameObject* wheel = w.engine.createObject("LooseWheel");
  wheel->setTag("wheel");
  wheel->transform().setPosition({4.2f, 0.4f, 0});
  wheel->addComponent<CircleCollider2D>()->setRadius(0.35f);
  wheel->addComponent<Rigidbody2D>()->setVelocity({3, 0});
  w.frames(40);
  EXPECT_GT(wheel->transform().position().x, 5.5f);
  EXPECT_NE(w.engine.find("Bottle"), nullptr);
  EXPECT_EQ(w.igm().score, 0);
}

TEST(CarPickups, TheLastCheckpointPassedIsTheRespawnPoint) {
  CarWorld w("carPickups");
  const Vec3 start = w.igm().lastCheckpoint;
  driveTo(w, 16.4f);
  EXPECT_EQ(w.igm().lastCheckpoint.x, start.x);
  driveTo(w, 19.5f);
  EXPECT_EQ(w.igm().lastCheckpoint.x, 18.0f);
  EXPECT_NE(w.engine.find("Checkpoint"), nullptr) << "a checkpoint stays";
}

TEST(CarFinish, StopsTheCameraAndCompletesTwoSecondsAfterEachCrossing) {
  CarWorld w("carPickups");
  LogCapture log(w.engine.log());
  GameObject* cam = w.engine.find("Main Camera");
  auto* follow = cam->getComponent<CameraFollow>();
  follow->setEnabled(true);
  IngameManager& igm = w.igm();

  // Frames of 0.02 s counted while the game runs. Each entering collider
  // tagged "Player" is a crossing (the car has two) and gets its own call.
  int frame = 0;
  std::set<int> entered, finished;
  auto step = [&] {
    const int before = log.count("camera Disabled");
    w.frames(1);
    ++frame;
    if (log.count("camera Disabled") > before) entered.insert(frame);
    if (igm.playerHasFinished) finished.insert(frame);
    igm.playerHasFinished = false;
  };
  driveTo(w, 27);
  while (entered.empty() && frame < 600) step();
  for (int i = 0; i < 10; ++i) step();
  EXPECT_FALSE(follow->enabled());
  const float camX = cam->transform().position().x;
  const size_t firstCrossing = entered.size();

  // Back over the line and across again.
  Vec3 p = w.car()->transform().position();
  w.car()->transform().setPosition({27.0f, p.y, p.z});
  for (int i = 0; i < 40; ++i) step();
  EXPECT_EQ(entered.size(), 2 * firstCrossing);
  EXPECT_EQ(cam->transform().position().x, camX) << "the camera stays where it stopped";
  EXPECT_TRUE(finished.empty());

  // A pause holds the delayed calls.
  w.engine.time().setTimeScale(0);
  for (int i = 0; i < 200; ++i) w.engine.runFrame(0.02f);
  EXPECT_FALSE(igm.playerHasFinished);
  w.engine.time().setTimeScale(1);

  for (int i = 0; i < 120; ++i) step();
  std::set<int> expected;
  for (int f : entered) expected.insert(f + 100);
  EXPECT_EQ(finished, expected);
}

TEST(CarCameras, TheFollowCameraTrailsSidewaysAndTheMiniCameraSticks) {
  CarWorld w("carPickups");
  GameObject* cam = w.engine.find("Main Camera");
  GameObject* mini = w.engine.find("Mini Camera");
  cam->getComponent<CameraFollow>()->setEnabled(true);
  const float height = cam->transform().position().y;
  w.settle(100);

  w.ctl().jump();
  float maxCarY = 0;
  for (int i = 0; i < 60; ++i) {
    w.frames(1);
    Vec3 car = w.car()->transform().position();
    maxCarY = std::max(maxCarY, car.y);
    EXPECT_EQ(cam->transform().position().y, height) << "a jump does not move the main camera";
    Vec3 m = mini->transform().position();
    EXPECT_FLOAT_EQ(m.x, car.x - 2);
    EXPECT_FLOAT_EQ(m.y, car.y);
    EXPECT_EQ(m.z, -10.0f);
  }
  EXPECT_GT(maxCarY, 2.0f);
  // Offset 4 ahead; a fixed share of the gap per step leaves it slightly behind at speed.
  const float gap = w.car()->transform().position().x + 4 - cam->transform().position().x;
  EXPECT_GT(gap, 0.0f);
  EXPECT_LT(gap, 1.0f);
  EXPECT_EQ(cam->transform().position().z, -10.0f);
}

}  // namespace
