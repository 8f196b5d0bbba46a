// The same car everywhere: entered from the map, what the workshop fits is
// what the map's car shows and the next race's car shows and drives with, what its ghost text carries and what a ghost car
// dressed from that text shows; and the money the race adds is the money the
// workshop shows next time.
#include "WorkshopTestSupport.h"

#include "map/mapManager.h"
#include "net/protocol/GhostJson.h"
#include "net/protocol/GhostText.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/WheelJoint2D.h"
#include "vehicle/WompelCarUpdater.h"

namespace wompel {
namespace {

using test::withMoney;
using test::workshopScene;
using test::WorkshopWorld;

int shownChild(GameObject* group) {
  int found = -1;
  for (int i = 0; i < group->childCount(); ++i) {
    if (group->child(i)->activeSelf()) found = found == -1 ? i : -2;
  }
  return found;
}

TEST(WorkshopChain, MapToWorkshopToMapCarToRaceCarToGhostTextToGhostCar) {
  test::RaceOptions o = workshopScene(withMoney(6000));
  o.scene = "MapScene";
  WorkshopWorld w(o);
  w.frames(5);
  ASSERT_TRUE(w.press(w.engine->find("Canvas")->findChild("SidePanel/WorkshopButton")));
  ASSERT_TRUE(w.until([&] { return w.engine->scenes().activeScene().name() == "Workshop"; }, 300));
  w.frames(2);
  w.driveIn();
  ASSERT_TRUE(w.buyItem("Heckspoiler", "Racing Heckspoiler"));
  ASSERT_TRUE(w.buyItem("Räder", "Monster Wheels"));
  ASSERT_TRUE(w.buyItem("Lackierung", "Flammen Tattoo"));
  // Fitted and taken off again: not on the car.
  ASSERT_TRUE(w.buyItem("Auspuff", "Wompel Auspuff"));
  ASSERT_TRUE(w.pressItem("Wompel Auspuff"));
  ASSERT_TRUE(w.press("RemoveFrame/Ausbauen"));
  const int32_t moneyLeft = 6000 - 1400 - 2500 - 1000 - 900;
  EXPECT_EQ(w.settings.getInt(keys::Money), moneyLeft);
  ASSERT_TRUE(w.press("Zurück"));
  ASSERT_TRUE(w.reachMap());
  w.frames(2);
  mapManager* map = w.engine->findObjectOfType<mapManager>();
  ASSERT_NE(map, nullptr);
  GameObject* mapCar = map->wompelCarInMapOverlay.get();
  ASSERT_NE(mapCar, nullptr);
  EXPECT_EQ(shownChild(mapCar->child(1)), 2) << "spoiler on the map";
  EXPECT_EQ(shownChild(mapCar->child(2)), 0) << "exhaust on the map";
  EXPECT_EQ(shownChild(mapCar->child(3)), 2) << "paint on the map";
  EXPECT_EQ(shownChild(mapCar->child(4)), 2) << "wheels on the map";
  EXPECT_EQ(map->currentMoney, moneyLeft);

  ASSERT_TRUE(w.engine->scenes().loadScene("levelBrauerei"));
  w.frames(2);
  ASSERT_TRUE(w.runIntro());
  GameObject* car = w.RaceWorld::car();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(shownChild(car->child(1)), 2) << "spoiler";
  EXPECT_EQ(shownChild(car->child(2)), 0) << "exhaust";
  EXPECT_EQ(shownChild(car->child(3)), 2) << "paint";
  EXPECT_EQ(shownChild(car->child(4)), 2) << "front wheel";
  EXPECT_EQ(shownChild(car->child(5)), 2) << "back wheel";
  EXPECT_TRUE(car->getComponent<WompelCarUpdater>()->getHasUpgrade());
  // Monster wheels drive slower on bigger wheels; the back wheel takes the front's motor.
  EXPECT_FLOAT_EQ(car->child(4)->getComponent<WheelJoint2D>()->motor().motorSpeed, -950.0f * 0.9f);
  EXPECT_FLOAT_EQ(car->child(5)->getComponent<WheelJoint2D>()->motor().motorSpeed, -950.0f * 0.9f);
  EXPECT_FLOAT_EQ(car->child(4)->getComponents<CircleCollider2D>()[0]->radius(), 0.35f * 1.2f);

  w.frames(50);
  IngameManager& m = w.igm();
  ASSERT_FALSE(m.ghostPositionList.empty());
  m.refactorGhost();
  auto track = parseGhostText(m.ghostStringToApi);
  ASSERT_TRUE(track.ok()) << m.ghostStringToApi.substr(0, 200);
  ASSERT_TRUE(track.value().equipment.has_value());
  EXPECT_EQ(*track.value().equipment, (GhostEquipment{2, 2, 0, 2}));

  // Another player's race meets this run as its ghost: the ghost car wears the same parts.
  w.settings.setInt(keys::CurrentWheels, 0);
  w.settings.setInt(keys::CurrentSpoiler, 0);
  w.settings.setInt(keys::CurrentSkin, 0);
  Ghost g;
  g.success = true;
  g.nickname = "Kalle#0815";
  g.points = 1200;
  g.ghost = m.ghostStringToApi;
  m.createGhostLists(writeGhostRecord(g));
  GameObject* ghost = m.wompelGhost.get();
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(shownChild(ghost->child(1)), 2);
  EXPECT_EQ(shownChild(ghost->child(2)), 0);
  EXPECT_EQ(shownChild(ghost->child(3)), 2);
  EXPECT_EQ(shownChild(ghost->child(4)), 2);
  EXPECT_EQ(shownChild(ghost->child(5)), 2);
}

TEST(WorkshopChain, TheMoneyARaceAddsIsTheMoneyTheWorkshopShows) {
  WorkshopWorld w(workshopScene(withMoney(1000)));
  w.driveIn();
  ASSERT_TRUE(w.buyItem("Lackierung", "Blitz Aufkleber"));
  ASSERT_TRUE(w.press("Zurück"));
  ASSERT_TRUE(w.reachMap());
  ASSERT_TRUE(w.engine->scenes().loadScene("levelBrauerei"));
  w.frames(2);
  w.igm().addScoreToMoney(2345);
  ASSERT_TRUE(w.engine->scenes().loadScene("Workshop"));
  w.frames(2);
  EXPECT_EQ(w.manager().currentMoney, 1000 - 600 + 2345);
  EXPECT_EQ(w.manager().currentMoneyText->text, std::to_string(1000 - 600 + 2345));
}

}  // namespace
}  // namespace wompel
