// Objects, transforms, the behaviour lifecycle, frame order and removal.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "support/EngineTestSupport.h"

using namespace wompel;
using test::Trace;

namespace {

// Records lifecycle calls as text in a Trace and compares the list with the expected order, frame
// by frame. Probe reports the behaviour callbacks and OrderSystem the engine's system hooks, and
// both can write to the same trace, so one list shows how they interleave. Tests step the engine
// with chosen frame lengths, because the fixed step of 0.02 s decides whether fixedUpdate runs in
// a frame. Many clear the trace after a first frame, which gets start out of the way. Transforms,
// lookups, removal and the clock are checked directly on the engine's objects.
class Probe : public Behaviour {
public:
  Trace* trace = nullptr;
  std::string label = "p";
  WOMPEL_COMPONENT(Probe)

  void note(const char* what) {
    // A probe added straight to an active object would awake before its trace is set, so a null
    // trace is simply skipped.
    if (trace) trace->add(label + "." + what);
  }

protected:
  void awake() override { note("awake"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void fixedUpdate() override { note("fixed"); }
  void lateUpdate() override { note("late"); }
  void onDestroy() override { note("destroy"); }
};

Probe* addProbe(GameObject* o, Trace& t, std::string label) {
  // Set the trace before awake runs: add to an inactive holder, then move.
  bool wasActive = o->activeSelf();
  o->setActive(false);
  auto* p = o->addComponent<Probe>();
  p->trace = &t;
  p->label = std::move(label);
  // Activating again runs awake and onEnable at once, now with the trace in place. An object that
  // was inactive before stays so, and its probe waits.
  o->setActive(wasActive);
  return p;
}

// Puts the system hooks into the list the probes write to. It keeps a reference, so the trace has
// to outlive the engine that owns the system.
class OrderSystem : public EngineSystem {
public:
  explicit OrderSystem(Trace& t) : t_(t) {}
  void beginFrame(Engine&) override { t_.add("sys.begin"); }
  void physicsStep(Engine&, float) override { t_.add("sys.physics"); }
  void afterUpdate(Engine&) override { t_.add("sys.afterUpdate"); }
  void afterLateUpdate(Engine&) override { t_.add("sys.afterLate"); }
  void render(Engine&) override { t_.add("sys.render"); }

private:
  Trace& t_;
};

// Rotations leave small rounding errors, so positions are compared per axis within a tolerance
// instead of exactly.
bool near(Vec3 a, Vec3 b, float eps = 1e-4f) {
  return std::abs(a.x - b.x) < eps && std::abs(a.y - b.y) < eps && std::abs(a.z - b.z) < eps;
}

}  // namespace

TEST(Transform, WorldAndLocalThroughRotatedScaledParents) {
  Engine e;
  GameObject* a = e.createObject("a");
  GameObject* b = e.createObject("b", a);
  a->transform().setPosition({10, 0, 0});
  a->transform().setEulerZ(90);
  a->transform().setLocalScale({2, 2, 1});
  b->transform().setLocalPosition({1, 0, 0});
  // The local (1, 0, 0) is scaled to (2, 0, 0), turned by 90 degrees to (0, 2, 0) and moved by the
  // parent to (10, 2, 0).
  EXPECT_TRUE(near(b->transform().position(), {10, 2, 0}));
  EXPECT_NEAR(b->transform().eulerZ(), 90, 1e-3);
  EXPECT_TRUE(near(b->transform().lossyScale(), {2, 2, 1}));
  EXPECT_TRUE(near(b->transform().right(), {0, 1, 0}));
  EXPECT_TRUE(near(a->transform().inverseTransformPoint(a->transform().transformPoint({3, 4, 0})), {3, 4, 0}));

  b->transform().setPosition({0, 0, 0});
  EXPECT_TRUE(near(b->transform().position(), {0, 0, 0}));
  b->transform().setEulerZ(30);
  // A world angle of 30 under a parent at 90 is -60 locally, reported in the range from 0 to 360
  // as 300.
  EXPECT_NEAR(b->transform().localEulerZ(), 300, 1e-3);

  // Re-parenting keeps the world pose unless asked not to.
  b->setParent(nullptr);
  EXPECT_TRUE(near(b->transform().position(), {0, 0, 0}));
  EXPECT_NEAR(b->transform().eulerZ(), 30, 1e-3);
  // Passing false keeps the local pose instead of the world pose. The local position was (0, 0, 0)
  // without a parent, so the object jumps to the parent's origin at (10, 0, 0).
  b->setParent(a, false);
  EXPECT_TRUE(near(b->transform().localPosition(), {0, 0, 0}));
  EXPECT_TRUE(near(b->transform().position(), {10, 0, 0}));
}

TEST(Transform, ChangeCountSeesParentMovesAndReparenting) {
  Engine e;
  GameObject* a = e.createObject("a");
  GameObject* b = e.createObject("b", a);
  GameObject* c = e.createObject("c");
  uint64_t seen = b->transform().changeCount();
  a->transform().translate({1, 0, 0});
  // The child's own local pose did not change, yet its count must, so that whoever caches
  // something from the world pose notices a moved parent.
  EXPECT_NE(b->transform().changeCount(), seen);
  seen = b->transform().changeCount();
  b->setParent(c, false);
  EXPECT_NE(b->transform().changeCount(), seen);
  seen = b->transform().changeCount();
  // A frame in which nothing moves leaves the count alone, otherwise such caches would be rebuilt
  // for nothing.
  e.runFrame(0.016f);
  EXPECT_EQ(b->transform().changeCount(), seen);
}

TEST(GameObject, HierarchyActivityAndLookups) {
  Engine e;
  GameObject* canvas = e.createObject("Canvas");
  GameObject* overlay = e.createObject("Overlay", canvas);
  GameObject* lifes = e.createObject("Lifes", overlay);
  lifes->setTag("Hud");
  EXPECT_EQ(canvas->findChild("Overlay/Lifes"), lifes);
  EXPECT_EQ(canvas->findChild("Lifes"), nullptr);  // direct children only
  EXPECT_EQ(canvas->child(0), overlay);
  EXPECT_EQ(canvas->child(1), nullptr);
  EXPECT_EQ(lifes->path(), "Canvas/Overlay/Lifes");
  EXPECT_EQ(e.find("Lifes"), lifes);
  EXPECT_EQ(e.find("Canvas/Overlay/Lifes"), lifes);
  EXPECT_EQ(e.findWithTag("Hud"), lifes);

  canvas->setActive(false);
  // The object's own flag stays set. It is inactive through its parent, and that is what the
  // lookups go by.
  EXPECT_TRUE(lifes->activeSelf());
  EXPECT_FALSE(lifes->activeInHierarchy());
  EXPECT_EQ(e.find("Lifes"), nullptr);
  EXPECT_EQ(e.findWithTag("Hud"), nullptr);
  EXPECT_TRUE(e.findAllWithTag("Hud").empty());

  canvas->setActive(true);
  GameObject* second = e.createObject("Second");
  second->setTag("Hud");
  EXPECT_EQ(e.findAllWithTag("Hud"), (std::vector<GameObject*>{lifes, second}));

  // A cycle is refused, not built.
  canvas->setParent(lifes);
  EXPECT_EQ(canvas->parent(), nullptr);
}

TEST(Components, LookupsUseSubclassesAndActivity) {
  Trace t;  // outlives the engine, whose teardown still reports
  Engine e;
  GameObject* root = e.createObject("root");
  GameObject* kid = e.createObject("kid", root);
  Probe* p = addProbe(kid, t, "k");
  // Asking for a base class finds the derived component as well.
  EXPECT_EQ(root->getComponentInChildren<Behaviour>(), p);
  EXPECT_EQ(kid->getComponentInParent<Probe>(), p);
  EXPECT_EQ(root->getComponentsInChildren<Component>().size(), 1u);
  kid->setActive(false);
  EXPECT_EQ(root->getComponentInChildren<Probe>(), nullptr);
  // Passing true includes inactive objects, which the lookup skips by default.
  EXPECT_EQ(root->getComponentInChildren<Probe>(true), p);
  EXPECT_EQ(e.findObjectOfType<Probe>(), nullptr);
  kid->setActive(true);
  EXPECT_EQ(e.findObjectOfType<Probe>(), p);
}

TEST(Lifecycle, AwakeAtOnceStartBeforeFirstUpdateNothingWhileInactive) {
  Trace t;  // outlives the engine, whose teardown still reports
  Engine e;
  GameObject* on = e.createObject("on");
  GameObject* off = e.createObject("off");
  off->setActive(false);
  addProbe(on, t, "a");
  Probe* b = off->addComponent<Probe>();
  b->trace = &t;
  b->label = "b";
  // The second object is inactive, so its behaviour has not even been awakened.
  EXPECT_EQ(t.events, (std::vector<std::string>{"a.awake", "a.enable"}));

  e.runFrame(0.01f);  // less than a fixed step
  EXPECT_EQ(t.with("a."), (std::vector<std::string>{"a.awake", "a.enable", "a.start", "a.update", "a.late"}));
  EXPECT_TRUE(t.with("b.").empty());

  t.clear();
  off->setActive(true);
  EXPECT_EQ(t.events, (std::vector<std::string>{"b.awake", "b.enable"}));
  e.runFrame(0.01f);
  EXPECT_EQ(t.count("b.start"), 1);
  EXPECT_EQ(t.count("a.start"), 0);

  // A disabled behaviour gets no calls; re-enabling does not start it again.
  t.clear();
  b->setEnabled(false);
  // Long enough for a fixed step, so a stray fixedUpdate on the disabled behaviour would show up
  // as well.
  e.runFrame(0.03f);
  EXPECT_EQ(t.with("b."), std::vector<std::string>{"b.disable"});
  b->setEnabled(true);
  e.runFrame(0.01f);
  EXPECT_EQ(t.count("b.start"), 0);
  EXPECT_EQ(t.count("b.update"), 1);
}

TEST(Lifecycle, AwakeRunsForADisabledComponentButStartWaitsForEnable) {
  Trace t;  // outlives the engine, whose teardown still reports
  Engine e;
  GameObject* o = e.createObject("o");
  o->setActive(false);
  Probe* p = o->addComponent<Probe>();
  p->trace = &t;
  p->setEnabled(false);
  o->setActive(true);
  e.runFrame(0.01f);
  // Activating the object awakens the disabled component, but enable and start are held back, and
  // awake does not repeat later.
  EXPECT_EQ(t.events, std::vector<std::string>{"p.awake"});
  p->setEnabled(true);
  e.runFrame(0.01f);
  EXPECT_EQ(t.events, (std::vector<std::string>{"p.awake", "p.enable", "p.start", "p.update", "p.late"}));
}

TEST(Lifecycle, FrameOrder) {
  Trace t;  // outlives the engine, whose teardown still reports
  Engine e;
  e.emplaceSystem<OrderSystem>(t);
  addProbe(e.createObject("o"), t, "p");
  e.runFrame(0.01f);  // first frame: no fixed step fits yet, start happens
  t.clear();
  // Together with the 0.01 s left over from the first frame this makes 0.03 s, enough for exactly
  // one fixed step of 0.02 s. The fixed part therefore appears once, ahead of update.
  e.runFrame(0.02f);
  EXPECT_EQ(t.events, (std::vector<std::string>{"sys.begin", "p.fixed", "sys.physics", "p.update", "sys.afterUpdate",
                                                "p.late", "sys.afterLate", "sys.render"}));
}

// Behaviours with some or none of the per-frame calls, one inheriting its update.
class OnlyTriggers : public Behaviour {
public:
  WOMPEL_COMPONENT(OnlyTriggers)
};
class Ticks : public Behaviour {
public:
  int updates = 0;
  WOMPEL_COMPONENT(Ticks)

protected:
  void update() override { ++updates; }
};
class TicksToo : public Ticks {
public:
  WOMPEL_COMPONENT(TicksToo)
};

TEST(Lifecycle, OnlyTheCallsAClassHasAreMadeEachFrame) {
  static_assert(Behaviour::callsOf<OnlyTriggers>() == 0);
  static_assert(Behaviour::callsOf<Ticks>() == Behaviour::kCallsUpdate);
  // An inherited update counts like one of the class's own. Looking just at the class itself would
  // leave TicksToo without its calls.
  static_assert(Behaviour::callsOf<TicksToo>() == Behaviour::kCallsUpdate);
  static_assert(Behaviour::callsOf<Probe>() == Behaviour::kCallsAll);
  Trace t;  // outlives the engine, whose teardown still reports to it
  Engine e;
  // Needed before the component can be added by its name below, which goes through the registry.
  e.types().add<TicksToo>();
  GameObject* o = e.createObject("o");
  auto* direct = o->addComponent<Ticks>();
  auto* registered = static_cast<TicksToo*>(o->addComponent("TicksToo"));
  EXPECT_EQ(o->addComponent<OnlyTriggers>()->calls(), 0);
  EXPECT_EQ(registered->calls(), Behaviour::kCallsUpdate);
  Probe* probe = addProbe(o, t, "p");
  e.headlessRun(3);
  EXPECT_EQ(direct->updates, 3);
  EXPECT_EQ(registered->updates, 3);
  EXPECT_EQ(t.count("p.update"), 3);
  EXPECT_EQ(t.count("p.late"), 3);
  EXPECT_GT(t.count("p.fixed"), 0);
  // A copy is made through the registry and keeps ticking.
  auto* copy = e.instantiate(*o)->getComponent<TicksToo>();
  e.types().add<Ticks>();
  e.headlessRun(2);
  // The copy starts counting from zero: two frames give 2, not the original's 3 plus 2.
  EXPECT_EQ(copy->updates, 2);
  EXPECT_NE(probe, nullptr);
}

TEST(Lifecycle, RemovalAtEndOfFrameWithEmptyHandles) {
  Trace t;  // outlives the engine, whose teardown still reports
  Engine e;
  GameObject* parent = e.createObject("parent");
  GameObject* kid = e.createObject("kid", parent);
  Probe* pp = addProbe(parent, t, "parent");
  Probe* kp = addProbe(kid, t, "kid");
  Ref<GameObject> parentRef(parent), kidRef(kid);
  Ref<Probe> kidProbe(kp);
  e.runFrame(0.01f);
  t.clear();

  e.destroy(parent);
  EXPECT_TRUE(parentRef);  // still there until the end of the frame
  e.runFrame(0.01f);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(kidRef);  // children go with their parent
  EXPECT_FALSE(kidProbe);
  EXPECT_EQ(kidProbe.get(), nullptr);
  // Removal was asked for before this frame, yet the object still gets its update, because it goes
  // at the end of the frame.
  EXPECT_EQ(t.count("parent.update"), 1);
  EXPECT_EQ(t.count("kid.destroy"), 1);
  EXPECT_EQ(t.count("parent.destroy"), 1);
  // Every onDisable before any onDestroy.
  auto last = t.events;
  // Within both passes the parent comes before its child.
  EXPECT_EQ(std::vector<std::string>(last.end() - 4, last.end()),
            (std::vector<std::string>{"parent.disable", "kid.disable", "parent.destroy", "kid.destroy"}));
  EXPECT_EQ(e.find("parent"), nullptr);
  EXPECT_EQ(e.liveBehaviourCount(), 0u);
  (void)pp;
}

namespace {
// Removes its victims (and maybe itself) while the engine iterates.
class Remover : public Behaviour {
public:
  std::vector<GameObject*> victims;
  bool removeSelf = false;
  // Stays off during the first frame so that all objects have started before any of them is
  // removed.
  bool armed = false;
  WOMPEL_COMPONENT(Remover)

protected:
  void update() override {
    if (!armed) return;
    for (GameObject* v : victims) engine().destroy(v);
    // The pointers are dropped right after use, since the objects behind them are gone once the
    // frame ends.
    victims.clear();
    if (removeSelf) engine().destroy(&gameObject());
  }
};
}  // namespace

TEST(Lifecycle, RemovingDuringIterationIsSafe) {
  Trace t;  // outlives the engine, whose teardown still reports
  Engine e;
  std::vector<GameObject*> objects;
  Remover* r = nullptr;
  for (int i = 0; i < 20; ++i) {
    GameObject* o = e.createObject("o" + std::to_string(i));
    if (i == 5) r = o->addComponent<Remover>();
    addProbe(o, t, "p" + std::to_string(i));
    objects.push_back(o);
  }
  // One victim comes before the remover in creation order and two neighbours come after it, so
  // removal is tried on both sides of the current position.
  r->victims = {objects[2], objects[9], objects[10]};
  r->removeSelf = true;
  e.runFrame(0.01f);
  t.clear();
  r->armed = true;
  e.runFrame(0.01f);
  // A victim created after the remover still gets its update in the same frame, as removal is put
  // off to the end.
  EXPECT_EQ(t.count("p9.update"), 1);
  EXPECT_EQ(t.count("p2.update"), 1);
  // Twenty probes and the remover make 21 behaviours. Four objects go, taking four probes and the
  // remover with them, which leaves 16.
  EXPECT_EQ(e.liveBehaviourCount(), 16u);
  t.clear();
  e.runFrame(0.01f);
  EXPECT_EQ(t.count("p5.update"), 0);
  EXPECT_EQ(t.count("p19.update"), 1);
}

TEST(Lifecycle, RemovingOneComponentAndDelayedRemoval) {
  Trace t;  // outlives the engine, whose teardown still reports
  Engine e;
  GameObject* o = e.createObject("o");
  Probe* p = addProbe(o, t, "p");
  Ref<Probe> ref(p);
  e.destroy(p);
  e.runFrame(0.01f);
  EXPECT_FALSE(ref);
  EXPECT_EQ(o->getComponent<Probe>(), nullptr);
  EXPECT_EQ(t.count("p.destroy"), 1);
  // Removing a component leaves its object in place.
  EXPECT_TRUE(Ref<GameObject>(o));

  Ref<GameObject> later(e.createObject("later"));
  e.destroy(later.get(), 0.5f);
  e.headlessRun(20, 0.02f);  // 0.4 s
  EXPECT_TRUE(later);
  // Six more frames bring the total to 0.52 s, past the delay of 0.5 s.
  e.headlessRun(6, 0.02f);
  EXPECT_FALSE(later);
}

TEST(Time, ScaledCappedAndFixedSteps) {
  Engine e;
  struct Stepper : Behaviour {
    WOMPEL_COMPONENT(Stepper)
    int fixed = 0;
    float fixedDelta = 0, frameDelta = 0;
    void fixedUpdate() override {
      ++fixed;
      // Inside fixedUpdate the clock reports the fixed step as its delta, and in update the length
      // of the frame, so both are noted for comparison.
      fixedDelta = engine().time().deltaTime();
    }
    void update() override { frameDelta = engine().time().deltaTime(); }
  };
  auto* s = e.createObject("s")->addComponent<Stepper>();
  // A frame of no length gets start done without adding time, so the next one fits exactly 0.1 /
  // 0.02 = 5 fixed steps.
  e.runFrame(0.0f);  // start
  e.runFrame(0.1f);
  EXPECT_EQ(s->fixed, 5);
  EXPECT_FLOAT_EQ(s->fixedDelta, 0.02f);
  EXPECT_FLOAT_EQ(s->frameDelta, 0.1f);

  e.runFrame(2.0f);  // a hitch is capped
  EXPECT_FLOAT_EQ(s->frameDelta, Time::kMaximumDeltaTime);
  // The cap applies to game time, while the unscaled delta still tells the real length of the
  // hitch.
  EXPECT_FLOAT_EQ(e.time().unscaledDeltaTime(), 2.0f);

  e.time().setTimeScale(0);
  int before = s->fixed;
  double t0 = e.time().time();
  e.headlessRun(30);
  EXPECT_EQ(s->fixed, before);
  EXPECT_EQ(e.time().time(), t0);
  // Update keeps running while time stands still, or the capped delta from the hitch would still
  // be stored here.
  EXPECT_FLOAT_EQ(s->frameDelta, 0);

  e.time().setTimeScale(0.5f);
  e.runFrame(0.08f);
  // Half speed turns the 0.08 s frame into 0.04 s of game time.
  EXPECT_FLOAT_EQ(s->frameDelta, 0.04f);
}
