// Routines and delayed calls: scaled time, conditions, nesting, and owners that go away.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Engine.h"
#include "support/EngineTestSupport.h"

using namespace wompel;
using test::Trace;

namespace {

// Notes into a trace when the routine frame holding it is destroyed.
struct FrameGuard {
  Trace* trace;
  std::string name;
  // Runs both when the routine's body ends and when a suspended routine is thrown away, because
  // the guard is a local of the coroutine frame. The raw `trace` pointer must still be valid at
  // that moment.
  ~FrameGuard() { trace->add(name + ".frameGone"); }
};

// Test component whose routines write each step into a trace that the test sets after creation.
// Steps that carry "@" and a frame count let a test check the exact frame of a resume.
class Runner : public Behaviour {
public:
  Trace* trace = nullptr;
  bool ready = false;
  WOMPEL_COMPONENT(Runner)

  Routine waits(float seconds) {
    FrameGuard g{trace, "waits"};
    trace->add("waits.begin");
    co_await waitSeconds(seconds);
    trace->add("waits.after@" + std::to_string(engine().time().frameCount()));
  }

  Routine conditions() {
    trace->add("cond.begin");
    // The lambda reads the member again at each test, so a test can flip `ready` from outside
    // while the routine waits.
    co_await waitUntil([this] { return ready; });
    trace->add("cond.ready@" + std::to_string(engine().time().frameCount()));
    co_await nextFrame();
    trace->add("cond.next@" + std::to_string(engine().time().frameCount()));
  }

  Routine inner() {
    trace->add("inner.begin");
    co_await nextFrame();
    trace->add("inner.end");
  }
  // Finishes without ever waiting; the co_return is what makes this function a coroutine.
  Routine instant() {
    trace->add("instant");
    co_return;
  }
  Routine outer() {
    trace->add("outer.begin");
    co_await instant();
    trace->add("outer.afterInstant");
    co_await inner();
    trace->add("outer.end");
  }

  // `name` is taken by value so that it lives in the coroutine frame; a reference to the caller's
  // temporary would dangle after the first wait.
  Routine forever(std::string name) {
    FrameGuard g{trace, name};
    for (;;) {
      trace->add(name + ".tick");
      co_await nextFrame();
    }
  }

  // Waits one frame first, so the exception rises while the engine resumes the routine and not
  // inside startRoutine.
  Routine throws() {
    co_await nextFrame();
    throw std::runtime_error("kaputt");
  }
};

struct RoutineFixture : ::testing::Test {
  Trace trace;  // outlives the engine
  // Declared after `trace` and so destroyed before it: a routine still suspended at the end of a
  // test can report its frame's end into a live trace.
  Engine engine;
  Runner* runner = nullptr;
  void SetUp() override {
    runner = engine.createObject("runner")->addComponent<Runner>();
    runner->trace = &trace;
    engine.runFrame(0.01f);
  }
};

}  // namespace

TEST_F(RoutineFixture, WaitSecondsUsesScaledTimeAndTimeScaleZeroFreezesIt) {
  uint64_t f0 = engine.time().frameCount();
  runner->startRoutine(runner->waits(0.1f));
  EXPECT_EQ(trace.events, std::vector<std::string>{"waits.begin"});  // runs at once until it waits
  engine.time().setTimeScale(0);
  // 100 frames of 0.05 s are 5 s unscaled, fifty times the wait, yet none of it counts at scale 0.
  engine.headlessRun(100, 0.05f);
  EXPECT_EQ(trace.with("waits.after").size(), 0u);
  engine.time().setTimeScale(1);
  engine.headlessRun(4, 0.02f);  // 0.08 s
  EXPECT_EQ(trace.with("waits.after").size(), 0u);
  engine.headlessRun(1, 0.02f);
  // The frame count goes on while time is frozen: 100 frozen frames, 4 that reach 0.08 s and the
  // one that reaches 0.10 s make f0 + 105.
  EXPECT_EQ(trace.with("waits.after"), std::vector<std::string>{"waits.after@" + std::to_string(f0 + 105)});
  EXPECT_EQ(trace.count("waits.frameGone"), 1);
  EXPECT_EQ(engine.routines().runningCount(), 0u);
}

TEST_F(RoutineFixture, ConditionTestedOncePerFrameThenNextFrame) {
  uint64_t f0 = engine.time().frameCount();
  runner->startRoutine(runner->conditions());
  engine.headlessRun(3);
  EXPECT_EQ(trace.with("cond.ready").size(), 0u);
  runner->ready = true;
  engine.runFrame(0.016f);
  engine.runFrame(0.016f);
  // Three frames find `ready` false, so the fourth resumes the routine, and nextFrame() moves it
  // to the fifth and not to a later point of the fourth.
  EXPECT_EQ(trace.events, (std::vector<std::string>{"cond.begin", "cond.ready@" + std::to_string(f0 + 4),
                                                    "cond.next@" + std::to_string(f0 + 5)}));
}

TEST_F(RoutineFixture, NestedRoutinesRunAtOnceAndResumeTheCaller) {
  runner->startRoutine(runner->outer());
  // All of this happens inside startRoutine: a nested routine that never waits returns to its
  // caller without costing a frame, and one that waits suspends the caller with it.
  EXPECT_EQ(trace.events, (std::vector<std::string>{"outer.begin", "instant", "outer.afterInstant", "inner.begin"}));
  engine.runFrame(0.016f);
  // A single frame finishes both routines: the end of `inner` resumes `outer` in the same frame.
  EXPECT_EQ(trace.events.back(), "outer.end");
  EXPECT_EQ(engine.routines().runningCount(), 0u);
}

TEST_F(RoutineFixture, NeverResumedAfterTheOwnerIsRemoved) {
  runner->startRoutine(runner->forever("a"));
  GameObject* other = engine.createObject("other");
  auto* r2 = other->addComponent<Runner>();
  r2->trace = &trace;
  r2->startRoutine(r2->forever("b"));
  engine.runFrame(0.016f);
  engine.destroy(&runner->gameObject());
  engine.runFrame(0.016f);  // still ticks this frame, removed at its end
  EXPECT_EQ(trace.count("a.frameGone"), 1);
  // Drops the ticks made up to the removal, so the counts below cover just the five frames after
  // it. The routine on the other object is the control that must go on.
  trace.clear();
  engine.headlessRun(5);
  EXPECT_EQ(trace.count("a.tick"), 0);
  EXPECT_EQ(trace.count("b.tick"), 5);
}

TEST_F(RoutineFixture, StopAllAndDeactivationEndRoutinesButDisablingDoesNot) {
  auto h = runner->startRoutine(runner->forever("a"));
  runner->startRoutine(runner->forever("b"));
  EXPECT_TRUE(engine.routines().isRunning(h));
  runner->stopRoutine(h);
  EXPECT_FALSE(engine.routines().isRunning(h));
  EXPECT_EQ(trace.count("a.frameGone"), 1);

  runner->setEnabled(false);
  trace.clear();
  engine.runFrame(0.016f);
  // A disabled component keeps its routines; deactivating the object, further down, ends them.
  EXPECT_EQ(trace.count("b.tick"), 1);
  runner->setEnabled(true);

  runner->gameObject().setActive(false);
  // No frame has run since setActive(false), so the routine is destroyed within that call.
  EXPECT_EQ(trace.count("b.frameGone"), 1);
  runner->gameObject().setActive(true);
  // Starting one on an inactive object does nothing.
  runner->startRoutine(runner->forever("c"));
  runner->stopAllRoutines();
  EXPECT_EQ(trace.count("c.frameGone"), 1);
  runner->gameObject().setActive(false);
  // The object is inactive here, so the returned handle tests as false and nothing is left
  // running.
  EXPECT_FALSE(runner->startRoutine(runner->forever("d")));
  EXPECT_EQ(engine.routines().runningCount(), 0u);
}

TEST_F(RoutineFixture, StopFromInsideItsOwnBodyIsSafe) {
  struct SelfStopper : Behaviour {
    WOMPEL_COMPONENT(SelfStopper)
    int steps = 0;
    Routine run() {
      for (;;) {
        ++steps;
        // The body runs on from here to its co_await, so the coroutine frame has to last until
        // then. Step 1 runs in startRoutine, steps 2 and 3 in the first two frames, and the other
        // eight add none.
        if (steps == 3) stopAllRoutines();
        co_await nextFrame();
      }
    }
  };
  auto* s = engine.createObject("s")->addComponent<SelfStopper>();
  s->startRoutine(s->run());
  engine.headlessRun(10);
  EXPECT_EQ(s->steps, 3);
}

TEST_F(RoutineFixture, WaitForAnythingWithIsDone) {
  // Has no engine base class: an isDone() method is what waitFor needs of it.
  struct Op {
    bool done = false;
    bool isDone() const { return done; }
  };
  auto op = std::make_shared<Op>();
  struct Waiter : Behaviour {
    WOMPEL_COMPONENT(Waiter)
    bool finished = false;
    // The shared pointer is copied into the coroutine frame, which keeps the operation alive while
    // the routine waits.
    Routine run(std::shared_ptr<Op> op) {
      co_await waitFor(op);
      finished = true;
    }
  };
  auto* w = engine.createObject("w")->addComponent<Waiter>();
  w->startRoutine(w->run(op));
  engine.headlessRun(3);
  EXPECT_FALSE(w->finished);
  op->done = true;
  engine.runFrame(0.016f);
  EXPECT_TRUE(w->finished);
}

TEST_F(RoutineFixture, FailingRoutineIsLoggedAndEnds) {
  LogCapture log(engine.log());
  runner->startRoutine(runner->throws());
  // The first frame reaches the throw. The exception must not leave headlessRun, and the second
  // frame shows that the loop goes on.
  engine.headlessRun(2);
  EXPECT_TRUE(log.contains("kaputt"));
  EXPECT_EQ(engine.routines().runningCount(), 0u);
}

TEST_F(RoutineFixture, DelayedCallsCountScaledTimeAndEndWithTheOwner) {
  int calls = 0, repeats = 0;
  runner->invoke([&] { ++calls; }, 0.1f);
  runner->invokeRepeating([&] { ++repeats; }, 0.0f, 0.05f);
  engine.time().setTimeScale(0);
  engine.headlessRun(20, 0.05f);
  EXPECT_EQ(calls, 0);
  engine.time().setTimeScale(1);
  engine.headlessRun(5, 0.02f);
  // Five frames of 0.02 s reach the 0.1 s delay; the 20 frozen frames before them added nothing.
  EXPECT_EQ(calls, 1);
  EXPECT_GE(repeats, 2);
  // The single call has already fired, so it is the repeating one that still counts as pending.
  EXPECT_TRUE(runner->isInvoking());
  runner->cancelInvoke();
  EXPECT_FALSE(runner->isInvoking());
  int before = repeats;
  engine.headlessRun(5, 0.02f);
  EXPECT_EQ(repeats, before);

  runner->invoke([&] { ++calls; }, 0.05f);
  // Removal comes at the end of the next frame, at 0.02 s, before the call is due at 0.05 s;
  // `calls` therefore keeps the 1 from above.
  engine.destroy(&runner->gameObject());
  engine.headlessRun(10, 0.02f);
  EXPECT_EQ(calls, 1);
}
