// The workshop and its buy question by keyboard.
#include <string>

#include "workshop/WorkshopTestSupport.h"

namespace wompel::test {
namespace {

struct KeyWorkshop : WorkshopWorld {
  using WorkshopWorld::WorkshopWorld;
  std::string framed() {
    const Selectable* s = engine->system<UiSystem>()->keyboardFocus().focused();
    return s ? s->gameObject().name() : "";
  }
  void key(Key k) {
    input->press(nextFrame(), k);
    frames(2);
  }
  // Tab until the named control is framed; false when the round ends without it.
  bool tabTo(const std::string& name) {
    for (int i = 0; i < 40 && framed() != name; ++i) key(Key::Tab);
    return framed() == name;
  }
};

TEST(WorkshopKeys, ChooseBuyAndLeaveByKeyboard) {
  KeyWorkshop w(workshopScene(withMoney(1000)));
  w.driveIn();
  ASSERT_TRUE(w.tabTo("Kategorie Heckspoiler"));
  w.key(Key::Return);
  ASSERT_TRUE(w.shown(w.item("Wompel Heckspoiler")));
  // The locked tile is visited once (its padlock is no stop of its own); a
  // press on it is the padlock's, as a tap would be: nothing is previewed.
  ASSERT_TRUE(w.tabTo("Racing Heckspoiler"));
  w.key(Key::Tab);
  EXPECT_EQ(w.framed(), "Deluxe Heckspoiler");
  w.key(Key::Space);
  EXPECT_FALSE(w.shown("KaufenUndMontieren"));
  ASSERT_TRUE(w.tabTo("Wompel Heckspoiler"));
  w.key(Key::Return);
  ASSERT_TRUE(w.tabTo("KaufenUndMontieren"));
  w.key(Key::Return);
  ASSERT_TRUE(w.shown("Bestätigung"));
  EXPECT_EQ(w.framed(), "Ja");
  w.key(Key::Escape);  // no
  EXPECT_FALSE(w.shown("Bestätigung"));
  EXPECT_EQ(w.settings.getInt(keys::Money), 1000);
  ASSERT_TRUE(w.tabTo("KaufenUndMontieren"));
  w.key(Key::Return);
  w.key(Key::Return);  // yes
  EXPECT_FALSE(w.shown("Bestätigung"));
  EXPECT_EQ(w.settings.getInt(keys::Money), 200);
  // Escape closes the open row first, as its back tile does, then leaves for the map.
  w.key(Key::Escape);
  EXPECT_FALSE(w.shown(w.item("Wompel Heckspoiler")));
  EXPECT_TRUE(w.shown("CategoryBar/Kategorie Auspuff"));
  EXPECT_EQ(w.engine->scenes().activeScene().name(), "Workshop");
  w.key(Key::Escape);
  EXPECT_TRUE(w.reachMap());
}

}  // namespace
}  // namespace wompel::test
