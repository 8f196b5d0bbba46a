// Frame pacing against a fake clock: the sleeps oversleep like a real kernel,
// the frames take their time, and a fake display blanks at its refresh rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/FramePacer.h"

namespace wompel {
namespace {

struct FakeClock {
  double t = 0;
  double oversleep = 0.0004;  // every sleep ends this much late
  int sleeps = 0;
  FramePacer::Clock clock() {
    return {[this] { return t; },
            [this](double s) {
              ++sleeps;
              t += s > 0 ? s + oversleep : 0.00002;  // a yield costs a little
            }};
  }
};

// Runs `frames` frames of the loop shape the window uses; work(i) is frame i's length.
template <class Work, class Present>
FrameStats runLoop(FakeClock& fake, FramePacer& pacer, int frames, Work work, Present present) {
  FrameStats stats;
  for (int i = 0; i < frames; ++i) {
    pacer.frameStarted();
    fake.t += work(i);
    double blocked = present();
    stats.addFrame(fake.t);
    pacer.wait(blocked);
  }
  return stats;
}

TEST(FramePacer, TimerHoldsTheTargetRateWithoutDrift) {
  FakeClock fake;
  FramePacer pacer(fake.clock());
  pacer.setTargetFrameRate(100);
  FrameStats stats = runLoop(fake, pacer, 1000, [](int) { return 0.004; }, [] { return 0.0; });
  FrameStats::Summary s = stats.summary();
  // Oversleeping on every frame must not slow the rate: the grid absorbs it.
  EXPECT_NEAR(s.meanMs, 10.0, 0.01);
  // Sleeps waking later than the final spin covers shift the start once, by the difference.
  EXPECT_LT(s.maxMs, 10.0 + (fake.oversleep - FramePacer::kSpinMargin) * 1e3 + 0.01);
  EXPECT_GT(stats.intervalsMs().front(), 9.9);
  EXPECT_NEAR(stats.times().back() - stats.times().front(), 9.99, 0.001);
}

TEST(FramePacer, ALateFrameStartsANewGridInsteadOfRushing) {
  FakeClock fake;
  FramePacer pacer(fake.clock());
  pacer.setTargetFrameRate(100);
  FrameStats stats = runLoop(fake, pacer, 200, [](int i) { return i == 50 ? 0.035 : 0.003; }, [] { return 0.0; });
  std::vector<double> iv = stats.intervalsMs();
  EXPECT_NEAR(iv[49], 42.0, 0.1);  // the long frame, shown 32 ms late
  // The next frame follows at once; after it no burst of short frames catches up.
  double shortest = *std::min_element(iv.begin() + 51, iv.end());
  EXPECT_GT(shortest, 9.9);
}

TEST(FramePacer, VsyncLetsThePresentSetTheBeat) {
  for (int refresh : {100, 200}) {
    SCOPED_TRACE(refresh);
    FakeClock fake;
    fake.t = 0.0013;  // not in phase with the display
    FramePacer pacer(fake.clock());
    pacer.setTargetFrameRate(100);
    ASSERT_TRUE(FramePacer::vsyncPaces(100, refresh));
    pacer.setVsync(refresh, true);
    const double blank = 1.0 / refresh;
    auto present = [&] {  // waits for the next blank
      double before = fake.t;
      fake.t = (std::floor(fake.t / blank + 1e-9) + 1) * blank;
      return fake.t - before;
    };
    FrameStats stats = runLoop(fake, pacer, 300, [](int i) { return 0.002 + 0.001 * (i % 4); }, present);
    FrameStats::Summary s = stats.summary(0.05);
    EXPECT_NEAR(s.meanMs, 10.0, 0.01);
    EXPECT_NEAR(s.maxMs, 10.0, 0.01);
    EXPECT_NEAR(s.p50Ms, 10.0, 0.01);
  }
}

TEST(FramePacer, VsyncFramesThatPresentNothingKeepTheTimersRate) {
  // A still screen presents nothing, so no present waits for the blank: the
  // loop must not then run as fast as it can.
  FakeClock fake;
  fake.oversleep = 0.00002;  // sleeps this exact would leave a spin after each
  FramePacer pacer(fake.clock());
  pacer.setTargetFrameRate(60);
  pacer.setVsync(60, true);
  FrameStats stats;
  for (int i = 0; i < 120; ++i) {
    pacer.frameStarted();
    fake.t += 0.001;
    stats.addFrame(fake.t);
    pacer.wait(0, false);
  }
  EXPECT_NEAR(stats.summary(0.05).meanMs, 1000.0 / 60, 0.05);
  // Sleeps only, no spin: one sleep a frame, or two where the first woke early.
  EXPECT_LE(fake.sleeps, 2 * 120);
}

TEST(FramePacer, VsyncOnlyWhereTheRefreshIsAWholeMultiple) {
  const struct {
    int fps, refresh;
    bool paces;
  } cases[] = {{100, 100, true}, {100, 200, true}, {100, 60, false}, {100, 144, false},
               {100, 0, false},  {-1, 60, false},  {50, 100, true},  {100, 50, false}};
  for (const auto& c : cases) EXPECT_EQ(FramePacer::vsyncPaces(c.fps, c.refresh), c.paces) << c.fps << "@" << c.refresh;
}

TEST(FramePacer, UnthrottledNeverWaitsAndASleepIsMostOfTheWait) {
  FakeClock fake;
  FramePacer pacer(fake.clock());
  pacer.frameStarted();
  EXPECT_EQ(pacer.wait(), 0);
  EXPECT_EQ(fake.sleeps, 0);
  pacer.setTargetFrameRate(100);
  runLoop(fake, pacer, 100, [](int) { return 0.001; }, [] { return 0.0; });
  // One coarse sleep a frame and a short yield spin: not a busy loop through the whole wait.
  EXPECT_LT(fake.sleeps, 100 * 60);
}

TEST(FramePacer, SpinsOnlyAsLongAsSleepsUsuallyWakeLate) {
  // A quiet machine wakes a sleep 0.05 ms late, a loaded one 0.8 ms: the
  // frames keep the grid's intervals either way, and the final spin (a
  // twentieth of a millisecond a step here) stays a fraction of a millisecond.
  const struct {
    double oversleep;
    int maxYieldsPerFrame;
  } cases[] = {{0.00005, 4}, {0.0004, 16}, {0.0008, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oversleep);
    FakeClock fake;
    fake.oversleep = c.oversleep;
    FramePacer pacer(fake.clock());
    pacer.setTargetFrameRate(100);
    runLoop(fake, pacer, 50, [](int) { return 0.003; }, [] { return 0.0; });  // the estimate settles
    fake.sleeps = 0;
    FrameStats stats = runLoop(fake, pacer, 200, [](int) { return 0.003; }, [] { return 0.0; });
    EXPECT_LT(stats.summary().maxMs, 10.05);
    EXPECT_GT(stats.summary().p50Ms, 9.95);
    EXPECT_LE(fake.sleeps / 200, c.maxYieldsPerFrame + 1);  // one sleep and the yields
  }
}

TEST(FrameStats, SummaryOfKnownIntervals) {
  FrameStats stats;
  double t = 0;
  stats.addFrame(t);
  for (int i = 0; i < 99; ++i) stats.addFrame(t += 0.010);
  stats.addFrame(t += 0.025);  // one long frame
  FrameStats::Summary s = stats.summary();
  EXPECT_EQ(s.count, 100u);
  EXPECT_NEAR(s.meanMs, 10.15, 1e-6);
  EXPECT_NEAR(s.maxMs, 25.0, 1e-6);
  EXPECT_NEAR(s.p50Ms, 10.0, 1e-6);
  EXPECT_EQ(s.over20Ms, 1u);
  EXPECT_EQ(stats.summary(2.0).count, 0u);  // nothing after two seconds
}

}  // namespace
}  // namespace wompel
