// The brewery level holds everything its players are promised: every kind of
// obstacle, both ramps with their tops, both stripes, a gravity zone, the
// pickups, three checkpoints, the finish and the scenery.
#include <set>
#include <string>

#include "AutopilotSupport.h"
#include "race/Checkpoint.h"
#include "race/Collectible.h"
#include "track/IsOnRamp.h"
#include "track/Obstacle.h"
#include "track/ParallaxParent.h"
#include "track/RampAccelerator.h"
#include "track/ScrollingBackground.h"
#include "track/TrackNames.h"
#include "track/accelerationStripe.h"
#include "track/barrelScript.h"
#include "track/gravityModifier.h"
#include "track/penguinScript.h"

namespace wompel::test {
namespace {

template <class T>
std::vector<T*> all(GameObject& root) {
  return root.getComponentsInChildren<T>(true);
}

TEST(BreweryContent, EveryKindOfTrackObjectIsThere) {
  const auto dir = freshDataFolder("content");
  BotRace race(dir);
  race.frame();  // the race manager finds the track at its start
  GameObject* level = race.igm().level.get();
  ASSERT_NE(level, nullptr);

  // A set counts each kind once however many obstacles carry it, so its size reaches 13 only when
  // every word below was found. A new word in the list needs a new number in the check.
  std::set<std::string> words;
  bool chasmKept = false, physicsBarrel = false, looseDog = false, loosePigeon = false;
  for (Obstacle* o : all<Obstacle>(*level)) {
    const std::string n = lowerName(o->gameObject().name());
    for (const char* w : {"fass", "kiste", "schild", "bierfkasten", "melone", "mainzl", "penguin", "blume", "hund",
                          "taube", "schlucht", "pit", "fluss"}) {
      // The search does not stop at the first hit, so a name with two of the words counts for
      // both.
      if (n.find(w) != std::string::npos) words.insert(w);
    }
    // Each flag needs both conditions on the same obstacle: a kept obstacle elsewhere does not
    // make up for a chasm without dontDestroy. The barrel is known by its component, the dog and
    // pigeon by their names.
    if (n.find("schlucht") != std::string::npos && o->dontDestroy) chasmKept = true;
    if (o->isPhysicsObject && o->gameObject().getComponent<barrelScript>()) physicsBarrel = true;
    if (o->isPhysicsObject && n.find("hund") != std::string::npos) looseDog = true;
    if (o->isPhysicsObject && n.find("taube") != std::string::npos) loosePigeon = true;
  }
  EXPECT_EQ(words.size(), 13u);
  EXPECT_TRUE(chasmKept && physicsBarrel && looseDog && loosePigeon);
  EXPECT_FALSE(all<penguinScript>(*level).empty());

  EXPECT_EQ(all<IsOnRamp>(*level).size(), 2u);
  EXPECT_EQ(all<RampAccelerator>(*level).size(), 2u);
  bool slow = false, fast = false;
  // The conditional yields the variable itself, so each stripe sets exactly one of the two flags.
  for (auto* s : all<accelerationStripe>(*level)) (s->slowDown ? slow : fast) = true;
  EXPECT_TRUE(slow && fast);
  EXPECT_FALSE(all<gravityModifier>(*level).empty());

  int bottles = 0, hops = 0, openers = 0;
  for (auto* c : all<Collectible>(*level)) {
    bottles += c->isBottle;
    hops += c->isHopfendolde;
    openers += c->isBottleopener;
  }
  // Pickups have lower limits and may grow in number, while ramps, checkpoints and the parallax
  // parent are fixed counts that a change to the level must keep or update here.
  EXPECT_GT(bottles, 20);
  EXPECT_GE(hops, 1);
  EXPECT_GE(openers, 1);
  EXPECT_EQ(all<Checkpoint>(*level).size(), 3u);
  EXPECT_NE(level->findChild("LevelEnd"), nullptr);
  EXPECT_GE(all<ScrollingBackground>(*level).size(), 4u);
  EXPECT_EQ(all<ParallaxParent>(*level).size(), 1u);
  // The level pointer comes from the engine that ends here, so checks on it belong above this
  // call.
  race.quit();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::test
