// Physics run the real way: small scenes loaded headless and stepped frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/WheelJoint2D.h"
#include "support/EngineTestSupport.h"

using namespace wompel;
using test::Trace;

namespace {

constexpr float kStep = 0.02f;

// Writes every trigger report it hears as "<object>.<enter|stay|exit>:<other object>".
class TriggerProbe : public Behaviour {
public:
  WOMPEL_COMPONENT(TriggerProbe)
  Trace* trace = nullptr;
  std::function<void(Collider2D&)> onEnter;

  void onTriggerEnter2D(Collider2D& other) override {
    note("enter", other);
    if (onEnter) onEnter(other);
  }
  void onTriggerStay2D(Collider2D& other) override { note("stay", other); }
  void onTriggerExit2D(Collider2D& other) override { note("exit", other); }

private:
  void note(const char* what, Collider2D& other) {
    if (trace) trace->add(gameObject().name() + "." + what + ":" + other.gameObject().name());
  }
};

struct World {
  Engine engine{test::optionsWithAssets("physics")};
  PhysicsWorld* physics = nullptr;
  Trace trace;

  explicit World(const char* scene) {
    installPhysics(engine);
    engine.types().add<TriggerProbe>();
    physics = engine.system<PhysicsWorld>();
    EXPECT_TRUE(engine.scenes().loadScene(scene));
    engine.runFrame(0);  // switches to the scene
    for (auto* p : engine.findObjectsOfType<TriggerProbe>()) p->trace = &trace;
  }
  // Exactly n physics steps, one per frame.
  void steps(int n) {
    for (int i = 0; i < n; ++i) {
      uint64_t before = physics->stepCount();
      engine.runFrame(kStep);
      while (physics->stepCount() == before) engine.runFrame(kStep * 0.01f);
    }
  }
  GameObject* obj(std::string_view path) { return engine.find(path); }
  template <class T>
  T* get(std::string_view path) {
    GameObject* o = engine.find(path);
    return o ? o->getComponent<T>() : nullptr;
  }
};

float wheelSpeed(const WheelJoint2D& j, float radius) { return std::fabs(j.motor().motorSpeed) * kDeg2Rad * radius; }

// ---- the car ----

TEST(PhysicsCar, DrivesRightAtTheSpeedTheMotorsImply) {
  World w("drive");
  auto* car = w.get<Rigidbody2D>("Car");
  auto* wheel = w.get<WheelJoint2D>("Car/FrontWheel");
  auto* tyre = w.get<CircleCollider2D>("Car/FrontWheel");
  ASSERT_TRUE(car && wheel && tyre);
  EXPECT_TRUE(wheel->isConnected());
  w.steps(100);  // settle and speed up
  float x0 = car->position().x;
  w.steps(100);
  float speed = (car->position().x - x0) / (100 * kStep);
  float expected = wheelSpeed(*wheel, tyre->radius());  // 2π·0.4 m/s
  EXPECT_NEAR(speed, expected, 0.1f * expected);
  EXPECT_NEAR(car->velocity().x, expected, 0.15f * expected);
  // Both wheels on the ground; the transform follows the body.
  EXPECT_TRUE(tyre->isTouchingLayers(layerMask({"Ground"})));
  EXPECT_TRUE(w.get<CircleCollider2D>("Car/BackWheel")->isTouchingLayers(layerMask({"Ground"})));
  EXPECT_FALSE(tyre->isTouchingLayers(layerMask({"Water"})));
  EXPECT_FLOAT_EQ(w.obj("Car")->transform().position().x, car->position().x);
  EXPECT_LT(std::fabs(std::remainder(car->rotation(), 360.0f)), 10.0f);
}

TEST(PhysicsCar, MotorCanBeReadChangedAndWrittenBack) {
  World w("drive");
  auto* car = w.get<Rigidbody2D>("Car");
  auto* front = w.get<WheelJoint2D>("Car/FrontWheel");
  auto* back = w.get<WheelJoint2D>("Car/BackWheel");
  for (auto* j : {front, back}) {
    JointMotor2D m = j->motor();
    m.motorSpeed *= 2;
    j->setMotor(m);
    EXPECT_FLOAT_EQ(j->motor().maxMotorTorque, 200);
  }
  w.steps(150);
  EXPECT_NEAR(car->velocity().x, wheelSpeed(*front, 0.4f), 0.15f * wheelSpeed(*front, 0.4f));
  EXPECT_NEAR(front->jointSpeed(), front->motor().motorSpeed, 20);
}

TEST(PhysicsCar, CopyIsAWorkingCarOfItsOwn) {
  World w("drive");
  GameObject* car = w.obj("Car");
  w.steps(60);
  Vec2 v = car->getComponent<Rigidbody2D>()->velocity();
  GameObject* copy = w.engine.instantiate(*car, car->transform().position() + Vec3(30, 0, 0), car->transform().rotation());
  ASSERT_TRUE(copy);
  auto* copyBody = copy->getComponent<Rigidbody2D>();
  // Settings and the current velocity come along; the joints hold the copy's own root.
  EXPECT_EQ(copyBody->velocity(), v);
  EXPECT_FLOAT_EQ(copyBody->mass(), 4);
  auto* copyJoint = copy->findChild("FrontWheel")->getComponent<WheelJoint2D>();
  EXPECT_EQ(copyJoint->connectedBody(), copyBody);
  EXPECT_TRUE(copyJoint->isConnected());
  EXPECT_EQ(copy->child(0)->getComponent<BoxCollider2D>()->attachedRigidbody(), copyBody);

  // Remove the original; the copy keeps driving on its own wheels.
  w.engine.destroy(car);
  w.steps(100);
  EXPECT_EQ(w.obj("Car"), nullptr);
  float x0 = copyBody->position().x;
  w.steps(50);
  float speed = (copyBody->position().x - x0) / (50 * kStep);
  EXPECT_NEAR(speed, wheelSpeed(*copyJoint, 0.4f), 0.15f * wheelSpeed(*copyJoint, 0.4f));
  Vec3 wheel = copy->findChild("FrontWheel")->transform().position();
  EXPECT_NEAR(wheel.x - copy->transform().position().x, 0.8f, 0.1f);
}

TEST(PhysicsCar, RemovedJointLetsTheWheelGo) {
  World w("drive");
  GameObject* car = w.obj("Car");
  w.steps(50);
  w.engine.destroy(car->findChild("FrontWheel")->getComponent<WheelJoint2D>());
  w.steps(1);
  // The car jumps: the wheel still joined comes along, the loose one stays down.
  car->getComponent<Rigidbody2D>()->addForce({0, 40}, ForceMode2D::Impulse);
  w.steps(15);
  auto offset = [&](const char* name) {
    return (car->findChild(name)->transform().position() - car->transform().position()).length();
  };
  EXPECT_GT(offset("FrontWheel"), offset("BackWheel") + 1.0f);
  EXPECT_FALSE(car->findChild("FrontWheel")->getComponent<WheelJoint2D>());
}

TEST(PhysicsCar, SameInputsGiveTheSameRunToTheLastBit) {
  struct Result {
    std::array<float, 3> end{};
    uint64_t stateHash = 1469598103934665603ull;  // every body after every step
    std::vector<std::string> reports;
  };
  // A jump, a trigger zone on the way, a copy made mid-run and the original removed.
  auto run = [] {
    World w("drive");
    GameObject* zone = w.engine.createObject("Zone");
    zone->transform().setPosition({4, 1, 0});
    zone->addComponent<BoxCollider2D>()->setIsTrigger(true);
    zone->addComponent<TriggerProbe>()->trace = &w.trace;
    Result r;
    auto mix = [&r](float v) {
      uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      r.stateHash = (r.stateHash ^ bits) * 1099511628211ull;
    };
    for (int i = 0; i < 300; ++i) {
      if (i == 30) w.get<Rigidbody2D>("Car")->addForce({0, 30}, ForceMode2D::Impulse);
      if (i == 80) w.engine.instantiate(*w.obj("Car"), Vec3(-3, 1, 0), Quat::fromZDegrees(0));
      if (i == 200) w.engine.destroy(w.obj("Car"));
      w.steps(1);
      for (auto* b : w.engine.findObjectsOfType<Rigidbody2D>()) {
        for (float v : {b->position().x, b->position().y, b->rotation(), b->velocity().x, b->velocity().y,
                        b->angularVelocity()}) {
          mix(v);
        }
      }
    }
    GameObject* car = w.obj("Car (Clone)");
    EXPECT_TRUE(car);
    if (car) {
      Vec3 p = car->transform().position();
      r.end = {p.x, p.y, car->getComponent<Rigidbody2D>()->rotation()};
    }
    r.reports = w.trace.events;
    return r;
  };
  Result a = run();
  Result b = run();
  EXPECT_EQ(std::memcmp(a.end.data(), b.end.data(), sizeof(a.end)), 0) << a.end[0] << " " << b.end[0];
  EXPECT_EQ(a.stateHash, b.stateHash);
  EXPECT_EQ(a.reports, b.reports);
  // Both cars passed the zone.
  EXPECT_EQ(std::count(a.reports.begin(), a.reports.end(), "Zone.enter:Car"), 1);
  EXPECT_EQ(std::count(a.reports.begin(), a.reports.end(), "Zone.enter:Car (Clone)"), 1);
}

TEST(PhysicsCar, MovingTheTransformTeleportsTheBodyAndItsWheels) {
  World w("drive");
  GameObject* car = w.obj("Car");
  auto* body = car->getComponent<Rigidbody2D>();
  w.steps(60);
  float vx = body->velocity().x;
  car->transform().setPosition({100, 3, 0});
  car->transform().setEulerZ(0);
  w.steps(1);
  EXPECT_NEAR(body->position().x, 100 + vx * kStep, 0.05f);
  EXPECT_NEAR(car->findChild("BackWheel")->getComponent<Rigidbody2D>()->position().x, 99.2f + vx * kStep, 0.05f);
  EXPECT_NEAR(body->velocity().x, vx, 0.5f);  // teleporting keeps the motion
}

TEST(PhysicsCar, DeactivatedCarLeavesTheSimulationAndComesBackWhereTheTransformSays) {
  World w("drive");
  GameObject* car = w.obj("Car");
  auto* body = car->getComponent<Rigidbody2D>();
  w.steps(40);
  car->setActive(false);
  EXPECT_FALSE(body->isSimulated());
  w.steps(20);
  car->transform().setPosition({50, 1, 0});
  car->setActive(true);
  EXPECT_TRUE(body->isSimulated());
  EXPECT_FLOAT_EQ(body->position().x, 50);
  w.steps(50);
  EXPECT_GT(body->position().x, 50);
  EXPECT_TRUE(w.get<CircleCollider2D>("Car/FrontWheel")->isTouchingLayers(layerMask({"Ground"})));
}

TEST(PhysicsCar, SwitchingTheCarOffAndOnKeepsTheWheelsRestPoints) {
  // A car switched off with its springs compressed (a respawn) must not take
  // that compression as the new rest point; the wheels would creep up each time.
  World w("drive");
  GameObject* car = w.obj("Car");
  auto wheelDrop = [&] { return car->transform().inverseTransformPoint(car->findChild("FrontWheel")->transform().position()).y; };
  w.steps(100);
  float settled = wheelDrop();
  for (int i = 0; i < 5; ++i) {
    car->setActive(false);
    car->setActive(true);
    w.steps(60);
  }
  EXPECT_NEAR(wheelDrop(), settled, 0.01f);
  // A copy made while the springs are compressed rests like the original.
  GameObject* copy = w.engine.instantiate(*car, car->transform().position() + Vec3(-8, 0.5f, 0), Quat::fromZDegrees(0));
  w.steps(60);
  EXPECT_NEAR(copy->transform().inverseTransformPoint(copy->findChild("FrontWheel")->transform().position()).y, settled, 0.01f);
}

TEST(PhysicsCar, WheelJoinedInCodeHangsWhereItWasPlaced) {
  // Made in code the joint first ties the wheel to the world (no connected
  // body yet); setting the car afterwards must tie it where the wheel is now.
  World w("drive");
  GameObject* car = w.engine.createObject("CodeCar");
  car->transform().setPosition({-10, 3, 0});
  auto* body = car->addComponent<Rigidbody2D>();
  body->setMass(4);
  car->addComponent<BoxCollider2D>()->setSize({2, 0.5f});
  GameObject* wheel = w.engine.createObject("Wheel", car);
  wheel->transform().setLocalPosition({0.8f, -0.45f, 0});
  wheel->addComponent<Rigidbody2D>()->setMass(0.5f);
  wheel->addComponent<CircleCollider2D>()->setRadius(0.4f);
  auto* joint = wheel->addComponent<WheelJoint2D>();
  joint->setConnectedBody(body);
  joint->setSuspension({1, 0, 90});  // rigid, so the wheel stays put
  EXPECT_NEAR(joint->connectedAnchor().x, 0.8f, 1e-5f);
  EXPECT_NEAR(joint->connectedAnchor().y, -0.45f, 1e-5f);
  w.steps(30);
  Vec3 local = car->transform().inverseTransformPoint(wheel->transform().position());
  EXPECT_NEAR(local.x, 0.8f, 0.02f);
  EXPECT_NEAR(local.y, -0.45f, 0.02f);
  // A new anchor (in the turning wheel's space) is worked out again too.
  joint->setAnchor({0.1f, 0});
  EXPECT_NEAR((joint->connectedAnchor() - local.xy()).length(), 0.1f, 1e-3f);
}

// ---- triggers ----

TEST(PhysicsTrigger, EnterOneStayPerStepAndExitOnBothSides) {
  World w("sensor");
  // The ball falls through the zone at y 2.5..3.5.
  w.steps(150);
  auto zone = w.trace.with("Zone.");
  ASSERT_GE(zone.size(), 3u);
  EXPECT_EQ(zone.front(), "Zone.enter:Ball");
  EXPECT_EQ(zone.back(), "Zone.exit:Ball");
  int stays = w.trace.count("Zone.stay:Ball");
  EXPECT_EQ(static_cast<int>(zone.size()), stays + 2);
  EXPECT_GT(stays, 1);
  // The ball hears the same about the zone.
  EXPECT_EQ(w.trace.count("Ball.enter:Zone"), 1);
  EXPECT_EQ(w.trace.count("Ball.stay:Zone"), stays);
  EXPECT_EQ(w.trace.count("Ball.exit:Zone"), 1);
  // Triggers never count as touching; the solid ground does.
  auto* ball = w.get<CircleCollider2D>("Ball");
  EXPECT_FALSE(ball->isTouchingLayers(layerMask({"Water"})));
  EXPECT_TRUE(ball->isTouchingLayers(layerMask({"Ground"})));
}

TEST(PhysicsTrigger, StaysComeOncePerStep) {
  World w("sensor");
  w.get<Rigidbody2D>("Ball")->setGravityScale(0);
  w.obj("Ball")->transform().setPosition({0, 3, 0});
  w.steps(1);
  EXPECT_EQ(w.trace.events, (std::vector<std::string>{"Zone.enter:Ball", "Ball.enter:Zone"}));
  w.trace.clear();
  w.steps(5);
  EXPECT_EQ(w.trace.count("Zone.stay:Ball"), 5);
  EXPECT_EQ(w.trace.count("Ball.stay:Zone"), 5);
}

TEST(PhysicsTrigger, LeavingOneZoneIsReportedBeforeEnteringTheNext) {
  // Two zones side by side; the ball moves from one into the other within a
  // step. Whichever zone was made first, the exit comes before the enter.
  for (bool leftFirst : {true, false}) {
    SCOPED_TRACE(leftFirst ? "left zone made first" : "right zone made first");
    World w("sensor");
    auto zone = [&](const char* name, float x) {
      GameObject* z = w.engine.createObject(name);
      z->transform().setPosition({x, 8, 0});
      z->addComponent<BoxCollider2D>()->setIsTrigger(true);
      z->addComponent<TriggerProbe>()->trace = &w.trace;
    };
    if (leftFirst) zone("Left", -2);
    zone("Right", 2);
    if (!leftFirst) zone("Left", -2);
    w.get<Rigidbody2D>("Ball")->setGravityScale(0);
    w.obj("Ball")->transform().setPosition({-2, 8, 0});
    w.steps(2);
    w.trace.clear();
    w.obj("Ball")->transform().setPosition({2, 8, 0});
    w.steps(2);
    EXPECT_EQ(w.trace.with("Left."), (std::vector<std::string>{"Left.exit:Ball"}));
    EXPECT_EQ(w.trace.with("Right."), (std::vector<std::string>{"Right.enter:Ball", "Right.stay:Ball"}));
    EXPECT_EQ(w.trace.with("Ball."), (std::vector<std::string>{"Ball.exit:Left", "Ball.enter:Right", "Ball.stay:Right"}));
  }
}

TEST(PhysicsTrigger, SwitchingOffEndsTheOverlapAndSwitchingOnStartsItAgain) {
  World w("sensor");
  auto* ballBody = w.get<Rigidbody2D>("Ball");
  ballBody->setGravityScale(0);
  w.obj("Ball")->transform().setPosition({0, 3, 0});
  w.steps(3);
  w.trace.clear();

  GameObject* ball = w.obj("Ball");
  ball->setActive(false);
  w.steps(2);
  // The zone hears the exit; the switched-off ball hears nothing.
  EXPECT_EQ(w.trace.events, (std::vector<std::string>{"Zone.exit:Ball"}));
  w.trace.clear();
  ball->setActive(true);
  w.steps(1);
  EXPECT_EQ(w.trace.count("Zone.enter:Ball"), 1);
  w.trace.clear();

  // Disabling only the collider counts the same.
  w.get<CircleCollider2D>("Ball")->setEnabled(false);
  w.steps(1);
  EXPECT_EQ(w.trace.count("Zone.exit:Ball"), 1);
  EXPECT_EQ(w.trace.count("Ball.exit:Zone"), 1);  // its object is still active
}

TEST(PhysicsTrigger, RemovedColliderReportsItsExit) {
  // Removing the ball's object and removing only its collider end the overlap alike.
  for (bool wholeObject : {true, false}) {
    SCOPED_TRACE(wholeObject ? "object" : "collider");
    World w("sensor");
    w.get<Rigidbody2D>("Ball")->setGravityScale(0);
    w.obj("Ball")->transform().setPosition({0, 3, 0});
    w.steps(2);
    w.trace.clear();
    if (wholeObject) {
      w.engine.destroy(w.obj("Ball"));
    } else {
      w.engine.destroy(w.get<CircleCollider2D>("Ball"));
    }
    w.engine.runFrame(0);  // end-of-frame removal
    std::vector<std::string> expected{"Zone.exit:Ball"};
    if (!wholeObject) expected.push_back("Ball.exit:Zone");  // its object still listens
    EXPECT_EQ(w.trace.events, expected);
    w.steps(3);
    EXPECT_EQ(w.trace.events, expected);
    EXPECT_EQ(w.get<CircleCollider2D>("Ball"), nullptr);
  }
}

TEST(PhysicsTrigger, ShuttingDownTheEngineReportsNothing) {
  // The trace outlives the engine; an overlap still going on when the engine
  // goes away must not be reported into objects that are being torn down.
  Trace outside;
  {
    World w("sensor");
    w.get<Rigidbody2D>("Ball")->setGravityScale(0);
    w.obj("Ball")->transform().setPosition({0, 3, 0});
    w.steps(2);
    // The overlap is going on, so a report at shutdown would have something to say.
    ASSERT_EQ(w.trace.count("Zone.enter:Ball"), 1);
    ASSERT_EQ(w.trace.count("Zone.exit:Ball"), 0);
    ASSERT_GE(w.trace.count("Zone.stay:Ball"), 1);
    for (auto* p : w.engine.findObjectsOfType<TriggerProbe>()) p->trace = &outside;
  }
  EXPECT_TRUE(outside.events.empty()) << outside.events.front();
}

TEST(PhysicsTrigger, ObjectsChangedInsideAReportDoNotCorruptTheWorld) {
  World w("sensor");
  auto* zone = w.get<TriggerProbe>("Zone");
  auto* ballProbe = w.get<TriggerProbe>("Ball");
  GameObject* spawned = nullptr;
  // The zone removes the ball and makes a new body; the ball switches itself off first.
  ballProbe->onEnter = [&](Collider2D&) { ballProbe->gameObject().setActive(false); };
  zone->onEnter = [&](Collider2D& other) {
    if (other.gameObject().name() != "Ball") return;
    w.engine.destroy(&other.gameObject());
    spawned = w.engine.createObject("Spawned");
    spawned->transform().setPosition({0, 3, 0});
    spawned->addComponent<Rigidbody2D>();
    spawned->addComponent<CircleCollider2D>();
    other.gameObject().transform().setPosition({5, 5, 0});
  };
  w.steps(120);
  EXPECT_EQ(w.obj("Ball"), nullptr);
  ASSERT_TRUE(spawned);
  EXPECT_EQ(w.trace.count("Zone.enter:Ball"), 1);
  EXPECT_EQ(w.trace.count("Zone.exit:Ball"), 1);
  EXPECT_EQ(w.trace.count("Zone.enter:Spawned"), 1);
  EXPECT_TRUE(spawned->getComponent<CircleCollider2D>()->isTouchingLayers(layerMask({"Ground"})));
}

TEST(PhysicsTrigger, BehavioursAddedOrRemovedDuringAnOverlapHearItFromTheNextStep) {
  World w("sensor");
  w.get<Rigidbody2D>("Ball")->setGravityScale(0);
  w.obj("Ball")->transform().setPosition({0, 3, 0});
  w.steps(2);
  GameObject& zone = *w.obj("Zone");
  ASSERT_EQ(zone.behaviours().size(), 1u);
  Trace second;
  auto* late = zone.addComponent<TriggerProbe>();
  late->trace = &second;
  EXPECT_EQ(zone.behaviours().size(), 2u);
  w.steps(3);
  EXPECT_EQ(second.count("Zone.stay:Ball"), 3);
  // Queued for removal it hears nothing more, and the first one goes on.
  w.engine.destroy(late);
  EXPECT_EQ(zone.behaviours().size(), 1u);
  w.trace.clear();
  w.steps(2);
  EXPECT_EQ(second.count("Zone.stay:Ball"), 3);
  EXPECT_EQ(w.trace.count("Zone.stay:Ball"), 2);
}

TEST(PhysicsTrigger, ReportsReachTheBodysObjectToo) {
  World w("drive");
  // The car's top box is a trigger on a child without a body; a zone placed on
  // it reports to the car's root (the body's object) and to the top box's object.
  GameObject* zone = w.engine.createObject("Zone");
  zone->setActive(false);
  zone->transform().setPosition(w.obj("Car/TopBox")->transform().position());
  zone->addComponent<BoxCollider2D>()->setIsTrigger(true);
  zone->setActive(true);
  GameObject* root = w.obj("Car");
  root->setActive(false);
  auto* rootProbe = root->addComponent<TriggerProbe>();
  rootProbe->trace = &w.trace;
  root->setActive(true);
  w.steps(1);
  EXPECT_GE(w.trace.count("Car.enter:Zone"), 1);
  EXPECT_EQ(w.obj("Car/TopBox")->getComponent<BoxCollider2D>()->attachedRigidbody(), root->getComponent<Rigidbody2D>());
}

// ---- queries ----

TEST(PhysicsQuery, TouchingLayersIsTrueOnlyWhileInContact) {
  World w("sensor");
  auto* ball = w.get<CircleCollider2D>("Ball");
  auto* zone = w.get<BoxCollider2D>("Zone");
  const unsigned ground = layerMask({"Ground"});
  // Falling from 6 through the zone (2.5..3.5) to the ground at 0.
  bool sawInZone = false;
  for (int i = 0; i < 150 && !ball->isTouchingLayers(ground); ++i) {
    w.steps(1);
    float y = ball->transform().position().y;
    if (y > 0.3f) {
      EXPECT_FALSE(ball->isTouchingLayers(ground)) << "in the air at " << y;
    }
    if (y < 3.2f && y > 2.8f) {
      sawInZone = true;
      // A trigger never makes a collider touch; the trigger counts the solid ball.
      EXPECT_FALSE(ball->isTouchingLayers(layerMask({"Water"})));
      EXPECT_TRUE(zone->isTouchingLayers(layerMask({"Default"})));
      EXPECT_TRUE(zone->isTouching(*ball));
    }
  }
  EXPECT_TRUE(sawInZone);
  ASSERT_TRUE(ball->isTouchingLayers(ground));
  EXPECT_TRUE(ball->isTouchingLayers());  // all layers
  EXPECT_FALSE(ball->isTouchingLayers(layerMask({"Water", "Player"})));
  EXPECT_FALSE(zone->isTouchingLayers());
  // Lifted off, it no longer touches after the next step.
  w.obj("Ball")->transform().setPosition({0, 1.5f, 0});
  w.steps(1);
  EXPECT_FALSE(ball->isTouchingLayers(ground));
}

// ---- bodies ----

TEST(PhysicsBody, FreezeConstraintsHoldUnderGravityAndImpulses) {
  struct Case {
    RigidbodyConstraints2D c;
    bool xHeld, yHeld, turnHeld;
  };
  const Case cases[] = {
      {RigidbodyConstraints2D::FreezePositionX, true, false, false},
      {RigidbodyConstraints2D::FreezePositionY, false, true, false},
      {RigidbodyConstraints2D::FreezeRotation, false, false, true},
      {RigidbodyConstraints2D::FreezePositionX | RigidbodyConstraints2D::FreezeRotation, true, false, true},
      {RigidbodyConstraints2D::FreezeAll, true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(constraintsName(k.c));
    World w("freeze");
    auto* body = w.get<Rigidbody2D>("Box");
    body->setConstraints(k.c);
    w.steps(2);
    Vec2 p0 = body->position();
    float r0 = body->rotation();
    body->addForce({3, 4}, ForceMode2D::Impulse);
    body->addForceAtPosition({0, 2}, p0 + Vec2{0.5f, 0}, ForceMode2D::Impulse);
    body->addTorque(30, ForceMode2D::Impulse);
    body->addForce({10, 0});
    w.steps(30);
    Vec2 p = body->position();
    EXPECT_EQ(p.x == p0.x, k.xHeld) << p.x;
    EXPECT_EQ(p.y == p0.y, k.yHeld) << p.y;
    EXPECT_EQ(body->rotation() == r0, k.turnHeld) << body->rotation();
    if (k.xHeld) {
      EXPECT_EQ(body->velocity().x, 0);
    }
    if (k.yHeld) {
      EXPECT_EQ(body->velocity().y, 0);
    }
  }
}

TEST(PhysicsBody, UnfrozenBodyMovesAgain) {
  World w("freeze");
  auto* body = w.get<Rigidbody2D>("Box");
  EXPECT_EQ(body->constraints(), RigidbodyConstraints2D::FreezePositionX | RigidbodyConstraints2D::FreezeRotation);
  body->setConstraints(RigidbodyConstraints2D::FreezeAll);
  w.steps(60);  // long enough to fall asleep
  EXPECT_FLOAT_EQ(body->position().y, 5);
  body->setConstraints(RigidbodyConstraints2D::None);
  w.steps(10);
  EXPECT_LT(body->position().y, 4.9f);
}

// A static box of 10 x 1 with its top at y 0, and a 1 x 1 box standing on it.
struct Shelf {
  GameObject* ground;
  GameObject* box;
  Rigidbody2D* body;
};
Shelf shelf(World& w) {
  if (GameObject* other = w.obj("Box")) w.engine.destroy(other);  // the scene's own box
  Shelf s;
  s.ground = w.engine.createObject("Shelf");
  s.ground->transform().setPosition({0, -0.5f, 0});
  s.ground->addComponent<BoxCollider2D>()->setSize({10, 1});
  s.box = w.engine.createObject("Crate");
  s.box->transform().setPosition({0, 0.5f, 0});
  s.body = s.box->addComponent<Rigidbody2D>();
  s.box->addComponent<BoxCollider2D>();
  return s;
}

TEST(PhysicsBody, BodyFrozenOnEveryAxisSleepsUntilSomethingMovingTouchesIt) {
  World w("freeze");
  Shelf s = shelf(w);
  s.body->setConstraints(RigidbodyConstraints2D::FreezeAll);
  w.steps(2);
  // Resting on the ground, it sleeps at once (Box2D's own timer never ran out:
  // the time of impact against the ground woke it every step).
  EXPECT_FALSE(s.body->isAwake());
  // A ball dropped onto it wakes it; it stays where it is.
  GameObject* ball = w.engine.createObject("Falling");
  ball->transform().setPosition({0, 3, 0});
  ball->addComponent<Rigidbody2D>();
  ball->addComponent<CircleCollider2D>()->setRadius(0.25f);
  bool wokeUp = false;
  for (int i = 0; i < 80; ++i) {
    w.steps(1);
    wokeUp = wokeUp || s.body->isAwake();
  }
  EXPECT_TRUE(wokeUp);
  EXPECT_EQ(s.body->position(), (Vec2{0, 0.5f}));
  EXPECT_GT(ball->transform().position().y, 0.9f);  // resting on the crate, not fallen through
  // Freed, it falls off the shelf when pushed past its edge.
  s.body->setConstraints(RigidbodyConstraints2D::None);
  s.body->setPosition({5.6f, 0.5f});
  w.steps(30);
  EXPECT_LT(s.body->position().y, 0);
}

TEST(PhysicsBody, StaticCollidersFollowMovesOfTheirParentsAndLayerChanges) {
  World w("freeze");
  Shelf s = shelf(w);
  GameObject* holder = w.engine.createObject("Holder");
  s.ground->setParent(holder);
  w.steps(20);
  ASSERT_NEAR(s.body->position().y, 0.5f, 0.05f);  // the crate stands on the shelf
  // The shelf moves away with its parent: the crate falls.
  holder->transform().setPosition({30, 0, 0});
  w.steps(40);
  EXPECT_LT(s.body->position().y, -1);
  // Back under the crate (the parent moved again), but on a layer the crate's ignores.
  s.body->setPosition({30, 0.5f});
  s.body->setVelocity({0, 0});
  holder->transform().setPosition({30, 0, 0});
  w.steps(1);
  w.physics->ignoreLayerCollision(0, 4);
  s.ground->setLayer(4);
  w.steps(40);
  EXPECT_LT(s.body->position().y, -1);
}

TEST(PhysicsBody, DegreesInTheApi) {
  World w("freeze");
  auto* body = w.get<Rigidbody2D>("Box");
  body->setConstraints(RigidbodyConstraints2D::FreezePosition);
  body->setAngularDrag(0);
  body->setAngularVelocity(90);
  w.steps(50);  // one second
  EXPECT_NEAR(body->rotation(), 90, 0.5f);
  EXPECT_NEAR(w.obj("Box")->transform().eulerZ(), 90, 0.5f);
  // The rotation is not wrapped; the transform is.
  body->setRotation(370);
  EXPECT_FLOAT_EQ(body->rotation(), 370);
  EXPECT_NEAR(w.obj("Box")->transform().eulerZ(), 10, 1e-3f);
  // An angular impulse J turns a body of inertia I by J / I degrees per second.
  body->setAngularVelocity(0);
  body->addTorque(body->inertia() * 45, ForceMode2D::Impulse);
  EXPECT_NEAR(body->angularVelocity(), 45, 1e-3f);
}

TEST(PhysicsQuery, IgnoredLayersPassThroughAlsoAfterALayerChange) {
  World w("sensor");
  const int ground = Layers::nameToLayer("Ground"), ghost = Layers::nameToLayer("Ghost");
  w.physics->ignoreLayerCollision(ghost, ground);
  EXPECT_TRUE(w.physics->getIgnoreLayerCollision(ground, ghost));
  auto* ball = w.get<CircleCollider2D>("Ball");
  w.steps(120);  // resting on the ground
  ASSERT_TRUE(ball->isTouchingLayers(layerMask({"Ground"})));
  // Put on the ignored layer while resting, it falls through.
  w.obj("Ball")->setLayer(ghost);
  w.steps(30);
  EXPECT_LT(w.obj("Ball")->transform().position().y, -1);
  EXPECT_FALSE(ball->isTouchingLayers(layerMask({"Ground"})));
}

TEST(PhysicsBody, GravityIsTheWorldsAndCanChange) {
  World w("freeze");
  EXPECT_EQ(w.physics->gravity(), Vec2(0, -9.81f));
  auto* body = w.get<Rigidbody2D>("Box");
  body->setConstraints(RigidbodyConstraints2D::None);
  w.physics->setGravity({0, 9.81f});
  w.steps(10);
  EXPECT_GT(body->position().y, 5);
}

TEST(PhysicsBody, BodyAddedToAChildTakesItsColliders) {
  World w("freeze");
  GameObject* box = w.obj("Box");
  GameObject* part = w.engine.createObject("Part", box);
  part->transform().setLocalPosition({2, 0, 0});
  auto* partCollider = part->addComponent<CircleCollider2D>();
  EXPECT_EQ(partCollider->attachedRigidbody(), box->getComponent<Rigidbody2D>());
  auto* partBody = part->addComponent<Rigidbody2D>();
  EXPECT_EQ(partCollider->attachedRigidbody(), partBody);
  partBody->addForce({500, 0});
  w.steps(20);
  // The part flies off on its own; the frozen-x box stays.
  EXPECT_GT(part->transform().position().x, 3);
  EXPECT_FLOAT_EQ(box->transform().position().x, 0);
  // Removing the child's body hands the collider back to the box.
  w.engine.destroy(partBody);
  w.steps(2);  // removed at the end of the first frame
  EXPECT_EQ(partCollider->attachedRigidbody(), box->getComponent<Rigidbody2D>());
  EXPECT_TRUE(partCollider->isSimulated());
}

TEST(PhysicsBody, RestingChildBodyStaysPutWhileItsParentBodyFalls) {
  World w("freeze");
  GameObject* box = w.obj("Box");
  box->getComponent<Rigidbody2D>()->setConstraints(RigidbodyConstraints2D::FreezeAll);
  GameObject* part = w.engine.createObject("Part", box);
  part->transform().setLocalPosition({3, 0, 0});
  auto* partBody = part->addComponent<Rigidbody2D>();
  partBody->setGravityScale(0);
  part->addComponent<CircleCollider2D>();
  w.steps(60);  // both fall asleep
  ASSERT_FALSE(partBody->isAwake());
  box->getComponent<Rigidbody2D>()->setConstraints(RigidbodyConstraints2D::FreezePositionX);
  w.steps(20);
  EXPECT_LT(box->transform().position().y, 4.5f);
  EXPECT_FALSE(partBody->isAwake());
  // The child's own body did not move, so neither does its object.
  EXPECT_EQ(part->transform().position().xy(), Vec2(3, 5));
  EXPECT_EQ(partBody->position(), Vec2(3, 5));
}

TEST(PhysicsBody, ShapesFollowTheWorldScale) {
  World w("freeze");
  GameObject* box = w.obj("Box");
  auto* collider = box->getComponent<BoxCollider2D>();
  w.steps(1);
  Vec2 p = w.get<Rigidbody2D>("Box")->position();
  EXPECT_FALSE(collider->overlapPoint(p + Vec2{1.5f, 0}));
  box->transform().setLocalScale({4, 1, 1});
  w.steps(1);
  EXPECT_TRUE(collider->overlapPoint(w.get<Rigidbody2D>("Box")->position() + Vec2{1.5f, 0}));
}

// ---- bad input ----

TEST(PhysicsBadInput, UnknownFreezeFlagFailsTheLoadCleanly) {
  Engine engine{test::optionsWithAssets("physics")};
  installPhysics(engine);
  LogCapture log(engine.log());
  EXPECT_FALSE(engine.scenes().loadScene("badflags"));
  EXPECT_TRUE(log.contains("FreezeEverything"));
}

TEST(PhysicsBadInput, BrokenShapesAreLeftOutWithALogLine) {
  Engine engine{test::optionsWithAssets("physics")};
  installPhysics(engine);
  LogCapture log(engine.log());
  ASSERT_TRUE(engine.scenes().loadScene("brokenshapes"));
  engine.headlessRun(20, kStep);
  EXPECT_TRUE(log.contains("chain needs at least 2 distinct points"));
  EXPECT_TRUE(log.contains("PolygonCollider2D on \"Flat\": fewer than 3 distinct points"));
  EXPECT_TRUE(log.contains("CircleCollider2D on \"Dot\": the radius must be a positive number"));
  EXPECT_TRUE(log.contains("\"Far\""));
  EXPECT_FALSE(engine.find("Flat")->getComponent<PolygonCollider2D>()->isSimulated());
  // Sizes and numbers far beyond reason: Box2D would abort on some of them or
  // fill the transforms with NaN; here they are refused or put back.
  EXPECT_TRUE(log.contains("CircleCollider2D on \"HugeBall\": the shape reaches beyond 100 km"));
  EXPECT_TRUE(log.contains("EdgeCollider2D on \"FarLine\": the shape reaches beyond 100 km"));
  EXPECT_TRUE(log.contains("WheelJoint2D on \"WildWheel\": an anchor lies beyond 100 km"));
  EXPECT_TRUE(log.contains("\"Wild\": its motion overflowed"));
  for (auto* b : engine.findObjectsOfType<Rigidbody2D>()) {
    Vec3 p = b->transform().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(b->rotation())) << b->gameObject().name();
  }
}

TEST(PhysicsBadInput, ComponentsWithoutThePhysicsSystemAreHarmless) {
  Engine engine;
  GameObject* o = engine.createObject("NoPhysics");
  auto* body = o->addComponent<Rigidbody2D>();
  auto* c = o->addComponent<CircleCollider2D>();
  o->addComponent<WheelJoint2D>();
  body->setVelocity({1, 2});
  body->addForce({1, 1}, ForceMode2D::Impulse);
  EXPECT_EQ(body->velocity(), Vec2(1, 2));
  EXPECT_FALSE(c->isTouchingLayers());
  engine.headlessRun(3, kStep);
}

}  // namespace
