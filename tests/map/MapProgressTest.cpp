// Marker looks from the stored progress and the unlock sequence after a
// level was finished for the first time, on the real "MapScene".
#include "data/LevelCatalogue.h"
#include "map/MapTestSupport.h"
#include "platform/present/Animator.h"
#include "platform/present/UiLine.h"

namespace wompel::test {
namespace {

using A = MyAnimatorScript;

// Values written to the settings before the scene starts. As the cases below use them, -1 in
// `highest` means nothing is finished yet and -1 in `pending` means no unlock is waiting.
struct Progress {
  int highest, pending, selected;
};

// The settings have to be filled through the callback because the scene reads them on its first
// frame. `p` is captured by copy, so the callback does not depend on this function's parameter.
MapWorld worldWith(Progress p) {
  return MapWorld({.settings = [p](MemorySettingsStore& s) {
    s.setInt(keys::HighestLevelCompleted, p.highest);
    s.setInt(keys::HighestLevelCompletedAnimation, p.pending);
    s.setInt(keys::LastLevelSelected, p.selected);
  }});
}

enum class Look { Locked, Open, Completed };

// Use this only on settled markers. With no look shown, the expectation fails but the function
// still returns Completed, the last branch. During the unlock wait the finished levels show a road
// without the completed look, so both checks would fail there.
Look lookOf(MapWorld& w, int level) {
  const bool locked = w.shown(level, A::kLocked), open = w.shown(level, A::kOpen), done = w.shown(level, A::kCompleted);
  EXPECT_EQ(int(locked) + int(open) + int(done), 1) << "level " << level << " shows exactly one look";
  EXPECT_EQ(done, w.shown(level, A::kRoad)) << "level " << level << ": the road comes with the completed look";
  return locked ? Look::Locked : open ? Look::Open : Look::Completed;
}

// Level must have a road object carrying an Animator and a UiLine, since nothing here is checked
// for null. A reveal of 1 is a fully drawn road.
Animator& roadAnimator(MapWorld& w, int level) { return *w.look(level, A::kRoad)->getComponent<Animator>(); }
float roadReveal(MapWorld& w, int level) { return w.look(level, A::kRoad)->getComponent<UiLine>()->reveal; }

// With nothing pending the looks are final after one frame. For highest 4, levels 0 to 4 are
// completed, 5 is open and 6 to 8 stay locked. For highest 8 there is no next level, so nothing is
// open and nothing fades.
TEST(MapProgress, LooksFollowTheHighestCompletedLevel) {
  struct Case {
    int highest;
    int open;  // -1: none
  } cases[] = {{-1, 0}, {0, 1}, {4, 5}, {8, -1}};
  for (const Case& c : cases) {
    MapWorld w = worldWith({c.highest, -1, 0});
    w.frames(1);
    for (int i = 0; i < kLevelCount; ++i) {
      Look want = i <= c.highest ? Look::Completed : i == c.open ? Look::Open : Look::Locked;
      EXPECT_EQ(lookOf(w, i), want) << "highest " << c.highest << ", level " << i;
      if (i <= c.highest) {
        EXPECT_FALSE(roadAnimator(w, i).enabled()) << "finished roads show complete";
        EXPECT_EQ(roadReveal(w, i), 1);
      }
    }
    if (c.open >= 0) {
      Image* fading = w.animator().currentAlphaObject.get();
      ASSERT_NE(fading, nullptr);
      EXPECT_EQ(fading, w.look(c.open, A::kOpen)->getComponent<Image>());
      // Thirty frames to reach 0.5 is about 0.017 a frame, so the tolerance of 0.02 allows for
      // roughly one frame more or less.
      w.frames(30);
      EXPECT_NEAR(fading->color.a, 0.5f, 0.02f) << "one second of fade-in";
    } else {
      EXPECT_EQ(w.animator().currentAlphaObject.get(), nullptr);
    }
  }
}

// No key is written here on purpose: a missing last level has to lead to level 0, just as a stored
// 0 would.
TEST(MapProgress, ANewPlayerSeesTheBreweryOpenAndZoomsToTheLastSelectedLevel) {
  MapWorld w;  // as the menu leaves a new player: nothing finished, nothing selected yet
  ASSERT_FALSE(w.store.hasKey(keys::LastLevelSelected));
  w.frames(1);
  EXPECT_EQ(lookOf(w, 0), Look::Open);
  EXPECT_TRUE(w.logged("levelIndex: 0"));
  EXPECT_EQ(w.loader().focusLevel(), 0);
}

// A pending value equal to the highest completed level marks a fresh completion. The zoom then
// heads for the next level, 3 + 1 = 4, although that level stays locked until the wait is over.
TEST(MapProgress, FinishingLevelThreeDrawsTheRoadThenOpensLevelFourAfterTwoSeconds) {
  MapWorld w = worldWith({3, 3, 3});
  w.frames(1);
  // During the wait: the start-up state, the new road drawing, the zoom heading to level 4.
  EXPECT_TRUE(w.logged("levelIndex: 4"));
  EXPECT_EQ(w.loader().focusLevel(), 4);
  // Levels 0 to 3 show neither lock nor completed look during the wait, which is why `lookOf`
  // cannot be used yet.
  for (int i = 0; i <= 3; ++i) {
    EXPECT_FALSE(w.shown(i, A::kLocked)) << i;
    EXPECT_FALSE(w.shown(i, A::kCompleted)) << i;
  }
  for (int i = 4; i < kLevelCount; ++i) EXPECT_TRUE(w.shown(i, A::kLocked)) << i;
  EXPECT_FALSE(w.shown(4, A::kOpen));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.shown(i, A::kRoad)) << i;
  ASSERT_TRUE(w.shown(3, A::kRoad));
  EXPECT_TRUE(roadAnimator(w, 3).isPlaying());
  EXPECT_LT(roadReveal(w, 3), 0.05f);
  // The stored selection moves on together with the unlock, not when the zoom starts, so it is
  // still 3 here.
  EXPECT_EQ(w.store.getInt(keys::LastLevelSelected), 3);

  // Frame by frame up to the two seconds (the first frame's time is not counted).
  int frames = 0;
  // The pending key turning to -1 is the sign that the wait has ended. The limit of 200 frames
  // turns an unlock that never comes into a failed expectation instead of an endless loop.
  while (w.store.getInt(keys::HighestLevelCompletedAnimation) != -1 && frames < 200) {
    EXPECT_TRUE(w.shown(4, A::kLocked)) << "frame " << frames;
    w.frames(1);
    ++frames;
  }
  EXPECT_NEAR(frames * MapWorld::kFrame, A::kRoadDrawSeconds, 1.5f * MapWorld::kFrame);
  EXPECT_EQ(w.store.getInt(keys::LastLevelSelected), 4);
  EXPECT_EQ(roadReveal(w, 3), 1) << "drawn to the end by now";
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(lookOf(w, i), Look::Completed) << i;
  EXPECT_EQ(lookOf(w, 4), Look::Open);
  for (int i = 5; i < kLevelCount; ++i) EXPECT_EQ(lookOf(w, i), Look::Locked) << i;
  Image* fading = w.look(4, A::kOpen)->getComponent<Image>();
  // The fade has to begin at the unlock. Had it started with the scene, the image would be well
  // past 0.05 after two seconds.
  EXPECT_LT(fading->color.a, 0.05f);
  w.frames(30);
  EXPECT_NEAR(fading->color.a, 0.5f, 0.03f);

  // Back on the map later: nothing pending, level 4 is the focus.
  MapWorld again({.settings = [&](MemorySettingsStore& s) {
    // Only the three stored values are carried over, so the second visit depends on what the first
    // one saved and not on objects left in memory.
    for (const char* k : {keys::HighestLevelCompleted, keys::HighestLevelCompletedAnimation, keys::LastLevelSelected})
      s.setInt(k, w.store.getInt(k));
  }});
  again.frames(1);
  EXPECT_TRUE(again.logged("levelIndex: 4"));
  EXPECT_EQ(lookOf(again, 4), Look::Open);
  EXPECT_FALSE(roadAnimator(again, 3).enabled());
}

TEST(MapProgress, TheRacesOwnProgressUpdateAfterTheBreweryOpensVelmarn) {
  MapWorld w({.settings = [](MemorySettingsStore& s) {
    s.setInt(keys::LastLevelSelected, 0);
    // The pending unlock is written by the race's own function, which ties its format to what the
    // map reads. A failed ASSERT leaves only this callback; the test itself goes on.
    ASSERT_TRUE(updateHighestLevelCompleted(s, "Brauerei"));
  }});
  w.frames(1);
  EXPECT_TRUE(roadAnimator(w, 0).isPlaying());
  EXPECT_TRUE(w.logged("levelIndex: 1"));
  // 130 frames outlast the two-second wait, so the looks have settled.
  w.frames(130);
  EXPECT_EQ(lookOf(w, 0), Look::Completed);
  EXPECT_EQ(lookOf(w, 1), Look::Open);
  EXPECT_EQ(w.store.getInt(keys::LastLevelSelected), 1);
}

// Pending 1 does not match highest 3, so there is no wait and the focus is the stored selection,
// 2, instead of 4. The road of level 3 still draws, unlike with a pending value of -1, where
// finished roads show complete at once.
TEST(MapProgress, AStalePendingValuePlaysNoWaitButDrawsTheLastRoad) {
  MapWorld w = worldWith({3, 1, 2});
  w.frames(1);
  EXPECT_TRUE(w.logged("levelIndex: 2"));
  EXPECT_EQ(w.store.getInt(keys::HighestLevelCompletedAnimation), 1) << "left as it was";
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(lookOf(w, i), Look::Completed) << i;
  EXPECT_EQ(lookOf(w, 4), Look::Open);
  EXPECT_TRUE(roadAnimator(w, 3).isPlaying()) << "the road of the highest completed level draws itself";
  EXPECT_FALSE(roadAnimator(w, 2).isPlaying());
  EXPECT_EQ(roadReveal(w, 2), 1);
}

TEST(MapProgress, AllLevelsDoneFocusesTheLastAfterItsFreshCompletion) {
  MapWorld w = worldWith({8, 8, 8});
  w.frames(1);
  EXPECT_TRUE(w.logged("levelIndex: 8")) << "9 is clamped";
  w.frames(130);
  for (int i = 0; i < kLevelCount; ++i) EXPECT_EQ(lookOf(w, i), Look::Completed) << i;
  EXPECT_EQ(w.animator().currentAlphaObject.get(), nullptr);
}

// Each row must end in a usable map: 42 counts as 8 and completes all nine levels, -7 counts as
// nothing finished, and a pending value that does not fit starts no wait. A bad selection is
// clamped, so -1 focuses level 0 and 77 focuses level 8.
TEST(MapProgress, DamagedProgressOpensWithALogLineAndSensibleLooks) {
  struct Case {
    Progress p;
    const char* log;
    int completed;  // levels 0 .. completed-1 completed
  } cases[] = {
      {{42, -1, 0}, "highest completed level 42 is out of range", 9},
      {{-7, -1, 0}, "highest completed level -7 is out of range", 0},
      {{2, 6, 0}, "pending unlock 6 does not fit", 3},
      {{2, -5, 0}, "pending unlock -5 does not fit", 3},
      {{0, -1, -1}, "levelIndex: 0", 1},
      {{0, -1, 77}, "levelIndex: 8", 1},
  };
  for (const Case& c : cases) {
    MapWorld w = worldWith(c.p);
    w.frames(3);
    EXPECT_TRUE(w.logged(c.log)) << c.log;
    for (int i = 0; i < kLevelCount; ++i) {
      Look want = i < c.completed ? Look::Completed : i == c.completed ? Look::Open : Look::Locked;
      EXPECT_EQ(lookOf(w, i), want) << c.log << ", level " << i;
    }
    EXPECT_EQ(w.activeScene(), "MapScene");
  }
}

}  // namespace
}  // namespace wompel::test
