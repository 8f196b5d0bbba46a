// The race's effects over a real brewery run: dust at landings, sparks and
// point pop-ups at pickups and somersaults, the picture shaken at a crash.
// That they change nothing of the race itself the golden end states of
// LevelTableTest show (they are the same with and without them).
#include <set>

#include "AutopilotSupport.h"
#include "platform/present/Camera.h"
#include "platform/present/Renderers.h"
#include "platform/present/Ui.h"
#include "race/RaceEffects.h"

namespace wompel::test {
namespace {

TEST(RaceEffects, DustSparksPopupsAndAShakeThatLeavesTheCameraWhereItIs) {
  const auto dir = freshDataFolder("effects");
  {
    BotRace race(dir);
    IngameManager& m = race.igm();
    race.frame();
    RaceEffects* fx = RaceEffects::find(*race.engine);
    ASSERT_NE(fx, nullptr) << "the race start adds them";
    std::set<std::string> shapes, popups;
    bool crashed = false, shookAtCrash = false;
    float cameraY = 0;
    for (int i = 0; i < 60 * 120 && !m.completionscreenShown; ++i) {
      race.frame();
      for (ShapeRenderer* s : race.engine->findObjectsOfType<ShapeRenderer>())
        if (s->gameObject().name() == "Dust" || s->gameObject().name() == "Spark") shapes.insert(s->gameObject().name());
      for (Text* t : race.engine->findObjectsOfType<Text>())
        if (t->gameObject().name() == "PointsText") popups.insert(t->text);
      Camera* cam = Camera::main(*race.engine);
      ASSERT_NE(cam, nullptr);
      if (!crashed && m.WompelCar->activeInHierarchy() && m.WompelCar->transform().position().x > 60) {
        crashed = true;
        cameraY = cam->transform().position().y;
        m.crash();
      }
      if (crashed && fx->shakeLeft() > 0) {
        shookAtCrash = shookAtCrash || cam->pictureOffset.x != 0 || cam->pictureOffset.y != 0;
        EXPECT_EQ(cam->transform().position().y, cameraY) << "the follow camera keeps its height";
      }
      if (crashed && fx->shakeLeft() <= 0) {
        EXPECT_EQ(cam->pictureOffset.x, 0);
        EXPECT_EQ(cam->pictureOffset.y, 0);
      }
    }
    ASSERT_TRUE(m.completionscreenShown);
    EXPECT_TRUE(shookAtCrash);
    EXPECT_EQ(shapes, (std::set<std::string>{"Dust", "Spark"}));
    EXPECT_TRUE(popups.count("+10")) << "a bottle";
    EXPECT_TRUE(popups.count("+20")) << "a hop cone";
    EXPECT_TRUE(popups.count("+1 Leben")) << "an opener";
    EXPECT_TRUE(popups.count("+10 Salto!")) << "a somersault";
    EXPECT_EQ(fx->puffsShowing() + fx->popupsShowing(), 0) << "every effect goes when it is done";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::test
