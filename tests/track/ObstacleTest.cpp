// Obstacles on the flat test track: kinds and sounds by name, release of
// physics obstacles, impacts, and the removal rules.
#include "TrackTestSupport.h"
#include "platform/present/Camera.h"
#include "vehicle/Destroyer.h"
#include "track/Obstacle.h"

namespace wompel::test {
namespace {

TEST(ObstacleKinds, ByLowerCasedNamePartFirstGroupWins) {
  using K = Obstacle::Kind;
  // The names mix case, numbers and suffixes because kindOf looks for a part of the name. The last
  // row pins soft before fall: "Flusspferd-Taube" contains both "fluss" and "taube" and must come
  // out as Soft. A name without a known part ends as Other with the metal sound.
  const struct {
    const char* name;
    K kind;
    const char* sound;
  } cases[] = {
      {"Kiste 3", K::Wood, "crashHolz"},       {"Fass", K::Wood, "crashHolz"},
      {"SCHILD_2", K::Wood, "crashHolz"},      {"Bierfkasten (1)", K::Wood, "crashHolz"},
      {"Melone", K::Soft, "crashSoft"},        {"Mainzl", K::Soft, "crashSoft"},
      {"Penguin", K::Soft, "crashSoft"},       {"Blume", K::Soft, "crashSoft"},
      {"Schlosshund", K::Soft, "crashSoft"},   {"Taube", K::Soft, "crashSoft"},
      {"Schlucht", K::Fall, "fallen"},         {"pit 2", K::Fall, "fallen"},
      {"Fluss", K::Fall, "fallen"},            {"Laterne", K::Other, "crashMetall"},
      {"Bierkasten", K::Other, "crashMetall"},  // the levels' word is "bierfkasten"
      {"Kistenhund", K::Wood, "crashHolz"},    // wood is tested before soft
      {"Flusspferd-Taube", K::Soft, "crashSoft"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Obstacle::kindOf(c.name), c.kind) << c.name;
    EXPECT_STREQ(Obstacle::impactSound(Obstacle::kindOf(c.name)), c.sound) << c.name;
  }
  EXPECT_TRUE(Obstacle::movesSidewaysOnly("Wachhund") && Obstacle::movesSidewaysOnly("TAUBE"));
  EXPECT_FALSE(Obstacle::movesSidewaysOnly("Penguin"));
  // The pigeon is the exception here; the eight-second test below runs the same rule through real
  // frames.
  EXPECT_FALSE(Obstacle::expiresAfterRelease("Taube 2"));
  EXPECT_TRUE(Obstacle::expiresAfterRelease("Hund"));
}

TEST(ObstacleImpact, CrateIsRemovedWithItsSoundChasmStaysAndFallsEveryTime) {
  TrackWorld w;
  GameObject* crate = w.place("obstacle_kiste", {6, 0}, "Kiste 3");
  // The Ref turns false once the object is gone, which the raw pointer cannot show.
  Ref<GameObject> crateRef = crate;
  ASSERT_TRUE(w.until([&] { return w.crashed(); }, 300));
  // until() stops as soon as the crash flag is set. One more frame lets the removal take effect
  // before the reference is read.
  w.frames(1);
  EXPECT_FALSE(crateRef) << "a crate that may be removed goes at the impact";
  EXPECT_EQ(w.starts("crashHolz"), 1);
  // An unknown sound name cannot hide in this sum: starts() returns -1 for it but also records a
  // test failure.
  EXPECT_EQ(w.starts("crashSoft") + w.starts("crashMetall") + w.starts("fallen"), 0);

  // A fall area with dontDestroy survives and reports every fall.
  TrackWorld f;
  GameObject* chasm = f.place("obstacle_pit", {6, 0}, "Pit");
  ASSERT_NE(chasm, nullptr);
  auto* obstacle = chasm->getComponent<Obstacle>();
  ASSERT_TRUE(obstacle->dontDestroy);
  ASSERT_TRUE(f.until([&] { return f.crashed(); }, 300));
  EXPECT_EQ(f.starts("fallen"), 1);
  EXPECT_TRUE(f.igm().isCrashed);
  // A second touch (debris, or the respawned car) is a second crash report.
  f.igm().isCrashed = false;
  // Calling the handler directly with the car's root collider stands for a new touch. The flag was
  // cleared just before, so only this call can set it again.
  obstacle->onTriggerEnter2D(*f.car()->getComponent<Collider2D>());
  EXPECT_TRUE(f.igm().isCrashed);
  // A removal requested by the touch would show after this frame, so the check covers more than
  // the moment of the call.
  f.frames(1);
  EXPECT_TRUE(chasm->isAlive());
}

// No frame runs after the obstacles are placed, so the answers come from countsAsContact alone.
// The car parts are picked by child index (0 roof, 3 chassis, 4 wheel), which ties this test to
// the order of children in the car prefab.
TEST(ObstacleContact, OnlyCarPartsCount) {
  TrackWorld w;
  GameObject* crate = w.place("obstacle_kiste", {40, 0}, "Kiste");
  GameObject* barrel = w.place("obstacle_fass_rolling", {40, 3}, "RollFass");
  ASSERT_TRUE(crate && barrel);
  auto* plain = crate->getComponent<Obstacle>();
  auto* round = barrel->getComponent<Obstacle>();
  GameObject* car = w.car();
  Collider2D* root = car->getComponent<Collider2D>();
  Collider2D* wheel = car->child(4)->getComponent<Collider2D>();
  Collider2D* roof = car->child(0)->getComponent<Collider2D>();
  Collider2D* chassis = car->child(3)->getComponent<Collider2D>();
  Collider2D* ground = w.engine.find("Ground")->getComponent<Collider2D>();
  EXPECT_TRUE(plain->countsAsContact(*root));
  EXPECT_TRUE(plain->countsAsContact(*wheel));
  EXPECT_TRUE(plain->countsAsContact(*roof));
  EXPECT_FALSE(plain->countsAsContact(*ground));
  // The chassis counts only for obstacles with a circle collider.
  EXPECT_FALSE(plain->countsAsContact(*chassis));
  EXPECT_TRUE(round->countsAsContact(*chassis));
}

// Camera size 1: the activator reaches 5 units.
struct SmallCamera : TrackWorld {
  // The base constructor has already loaded the scene, so the camera exists, and the size is set
  // before a test places its obstacles.
  SmallCamera() { Camera::main(engine)->orthographicSize = 1; }
};

TEST(ObstacleRelease, ApproachReleasesWithoutCrashThenTheNextTouchIsAnImpact) {
  SmallCamera w;
  GameObject* dog = w.place("obstacle_hund", {14, 0}, "Hund");
  ASSERT_NE(dog, nullptr);
  auto* o = dog->getComponent<Obstacle>();
  auto* rb = dog->getComponent<Rigidbody2D>();
  ASSERT_TRUE(o->activator);
  EXPECT_EQ(rb->constraints(), RigidbodyConstraints2D::FreezeAll);
  // startTimer is the sign of the release. The dog is still at 14, so the distance check below
  // requires the car to be short of x = 10.5, which rules out a release by touching.
  ASSERT_TRUE(w.until([&] { return o->startTimer; }, 300));
  const float carX = w.car()->transform().position().x;
  EXPECT_GT(14 - carX, 3.5f) << "released from about 5 units away";
  EXPECT_FALSE(w.crashed());
  EXPECT_EQ(w.starts("crashSoft"), 0);
  w.frames(1);
  EXPECT_FALSE(o->activator);
  EXPECT_EQ(rb->constraints(), RigidbodyConstraints2D::FreezePositionY) << "a dog moves sideways only";
  // The same dog must now cause a crash. Its sound count goes from 0 after the release to 1 here,
  // so the approach itself was not taken for an impact.
  ASSERT_TRUE(w.until([&] { return w.crashed(); }, 300));
  EXPECT_EQ(w.starts("crashSoft"), 1);
}

TEST(ObstacleRelease, ReleasedPigeonOutlivesTheEightSecondsADogDoesNot) {
  SmallCamera w;
  // Up in the air and behind each other, so the car releases both and then stops.
  Ref<GameObject> dog = w.place("obstacle_hund", {12, 4.5f}, "Hund");
  Ref<GameObject> pigeon = w.place("obstacle_taube", {13, 4.5f}, "Taube");
  Ref<GameObject> penguin = w.place("obstacle_penguin", {11, 4.5f}, "Penguin");
  // The pigeon is the farthest of the three, so waiting for it means the car has come within reach
  // of the penguin and the dog too.
  ASSERT_TRUE(w.until([&] { return pigeon->getComponent<Obstacle>()->startTimer; }, 300));
  // An inactive car also rules out removal behind the checkpoint, which leaves the timer as the
  // cause under test.
  w.car()->setActive(false);
  // A wide, still view: nothing leaves the screen.
  Camera::main(w.engine)->orthographicSize = 20;
  Camera::main(w.engine)->gameObject().getComponent<Behaviour>()->setEnabled(false);
  ASSERT_TRUE(penguin && dog) << "still there right after the release";
  EXPECT_TRUE(penguin->getComponent<Obstacle>()->startTimer && dog->getComponent<Obstacle>()->startTimer);
  auto* dogO = dog->getComponent<Obstacle>();
  // dogO is a raw pointer, so !dog has to be tested first: it ends the wait before a removed
  // obstacle is read. The check after the loop then tells an early removal from a timer that got
  // past 7.95 s.
  ASSERT_TRUE(w.until([&] { return !dog || dogO->timer > 7.95f; }, 500));
  EXPECT_TRUE(dog);
  // Ten steps of 0.02 s add 0.2 s, which carries the dog's timer from just over 7.95 past 8. The
  // penguin was released earlier and must be gone as well.
  w.frames(10);
  EXPECT_FALSE(dog) << "removed 8 s after release";
  EXPECT_FALSE(penguin);
  // Two more seconds bring the pigeon's timer to about 10, clearly beyond the limit that removed
  // the others.
  w.frames(100);
  ASSERT_TRUE(pigeon);
  EXPECT_GT(pigeon->getComponent<Obstacle>()->timer, 9);
}

TEST(ObstacleRemoval, BehindTheLastCheckpointOnlyWhileTheCarIsActive) {
  TrackWorld w;
  Ref<GameObject> crate = w.place("obstacle_kiste", {10, 0}, "Kiste");
  Ref<GameObject> kept = w.place("obstacle_schlucht", {10, -5}, "Schlucht");
  w.igm().setLatesCheckpoint({35, 0, 0});  // exactly 25 behind: stays
  w.frames(2);
  EXPECT_TRUE(crate);
  w.car()->setActive(false);
  // The crate at 10 is now 25.5 behind, past the limit of 25, so only the inactive car keeps it.
  // Activating the car with nothing else changed must then remove it.
  w.igm().setLatesCheckpoint({35.5f, 0, 0});
  w.frames(2);
  EXPECT_TRUE(crate) << "no active car, no removal";
  w.car()->setActive(true);
  w.frames(2);
  EXPECT_FALSE(crate);
  EXPECT_TRUE(kept) << "dontDestroy";
}

TEST(ObstacleVisibility, PhysicsObstacleGoesWhenItLeavesTheScreenAfterBeingSeen) {
  TrackWorld w;
  w.car()->setActive(false);
  Camera::main(w.engine)->gameObject().getComponent<Behaviour>()->setEnabled(false);  // no follow
  Ref<GameObject> seen = w.place("obstacle_melone", {0, 1}, "Melone");
  Ref<GameObject> unseen = w.place("obstacle_hund", {300, 0}, "Hund");
  Ref<GameObject> dog = w.place("obstacle_hund", {2, 0}, "Hund");
  seen->getComponent<Obstacle>()->isPhysicsObject = true;  // set after creation: no activator
  // These frames let the obstacles in view be marked as seen while the camera is still at its
  // first place. Moving it earlier would leave wasVisible unset.
  w.frames(2);
  ASSERT_TRUE(seen && dog);
  EXPECT_TRUE(dog->getComponent<Obstacle>()->wasVisible);
  Camera::main(w.engine)->transform().setPosition({100, 2, -10});
  w.frames(2);
  EXPECT_FALSE(dog);
  EXPECT_FALSE(seen);
  EXPECT_TRUE(unseen) << "never on screen, never approached";
}

TEST(TopBoxDestroy, LandingOnTheRoofIsACrash) {
  TrackWorld w;
  w.frames(5);
  GameObject* car = w.car();
  car->setActive(false);
  // Moved and turned while inactive, the car comes back already upside down above the ground and
  // drops onto its roof.
  car->transform().setPosition({5, 2.5f, 0});
  car->transform().setEulerZ(180);
  car->setActive(true);
  ASSERT_TRUE(w.until([&] { return w.crashed(); }, 200));
  // Upright, the roof never touches the ground.
  TrackWorld upright;
  // The upright car gets as many frames as the overturned one had at most, so the crash above
  // comes from the roof and not from driving.
  upright.frames(200);
  EXPECT_FALSE(upright.crashed());
}

TEST(FixRotation, LevelsTheLiveCarButNotItsCrashCopy) {
  TrackWorld w;
  w.frames(20);
  GameObject* zone = w.place("zone_level", {30, 0});
  auto* level = zone->getComponent<Behaviour>();
  GameObject* car = w.car();
  Rigidbody2D& body = w.body();
  Collider2D* chassis = car->child(3)->getComponent<Collider2D>();
  // No frame runs from here on, so only the direct trigger calls can change the rotation.
  body.setRotation(30);
  body.setAngularVelocity(90);
  level->onTriggerEnter2D(*chassis);
  EXPECT_NEAR(body.rotation(), 0, 1e-4f);
  EXPECT_FLOAT_EQ(body.angularVelocity(), 0);
  // A wheel is not a car component; the crash copy's name carries "clone".
  body.setRotation(30);
  level->onTriggerEnter2D(*car->child(4)->getComponent<Collider2D>());
  EXPECT_NEAR(body.rotation(), 30, 1e-3f);
  car->setName("WompelCar (Clone)");
  // The body is still at 30 from the wheel check. The same chassis collider that levelled it
  // before is now ignored, so the name alone makes the difference.
  level->onTriggerEnter2D(*chassis);
  EXPECT_NEAR(body.rotation(), 30, 1e-3f);
}

TEST(DestroyOnTrigger, ClearsObstaclesThatRollInAndNothingElse) {
  TrackWorld w;
  w.place("zone_clear", {10, 0});
  Ref<GameObject> barrel = w.place("obstacle_fass_rolling", {14, 0.4f}, "RollFass");
  w.frames(2);
  ASSERT_TRUE(barrel);
  auto* rb = barrel->getComponent<Rigidbody2D>();
  // With only rotation frozen the barrel can slide. From 14 to the zone at 10 is 4 units, about
  // 0.67 s or 34 frames at speed 6, well inside the limit of 100.
  rb->setConstraints(RigidbodyConstraints2D::FreezeRotation);
  barrel->getComponent<Obstacle>()->isPhysicsObject = false;
  rb->setVelocity({-6, 0});
  ASSERT_TRUE(w.until([&] { return !barrel; }, 100));
  EXPECT_TRUE(w.car()->isAlive()) << "the car drove through";
}

TEST(Destroyer, RemovesInTheFirstFrameAfterItsTime) {
  TrackWorld w;
  GameObject* o = w.engine.createObject("Debris");
  // No time is set, so the default applies. The object must outlast 149 frames and be gone after
  // 151, or 3.02 s; the frame at 3.00 s is skipped, as rounding could tip it either way.
  o->addComponent<Destroyer>();
  Ref<GameObject> ref = o;
  w.frames(149);  // 2.98 s
  EXPECT_TRUE(ref);
  w.frames(2);
  EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace wompel::test
