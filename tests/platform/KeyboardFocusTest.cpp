// The keyboard focus of the UI layer on a small screen: a panel with a tile
// under a cover, a hidden tool, a button off the screen, a text field, and a
// popup that opens over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "platform/TypeRegistry.h"
#include "platform/present/KeyboardFocus.h"
#include "platform/present/Ui.h"

namespace wompel {
namespace {

using test::PresentEngine;

class FocusProbe : public Behaviour {
public:
  WOMPEL_COMPONENT(FocusProbe)
  std::vector<std::string> calls;
  int spaces = 0;
  void call(std::string what) { calls.push_back(what); }

protected:
  void update() override {
    if (engine().input().getKeyDown(Key::Space)) ++spaces;  // the game's own use of space (a jump)
  }
};

// A button at (x, y) calling FocusProbe.call with its name; `more` adds fields or children.
std::string button(const std::string& name, int x, int y, const std::string& more = "") {
  return R"({"name": ")" + name + R"(", "components": [
      {"type": "RectTransform", "anchoredPosition": [)" + std::to_string(x) + ", " + std::to_string(y) +
         R"(], "sizeDelta": [200, 100]}, {"type": "Image"},
      {"type": "Button", )" + more + R"("onClick": [{"target": {"ref": "Probe"}, "component": "FocusProbe", "method": "call", "arg": ")" +
         name + R"("}]}]})";
}

std::string screen() {
  const std::string cover = R"({"name": "Cover", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"},
      {"type": "Button", "onClick": [{"target": {"ref": "Probe"}, "component": "FocusProbe", "method": "call", "arg": "Cover"}]}]})";
  std::string tile = button("Tile", -300, 0);
  tile.insert(tile.size() - 1, R"(, "children": [)" + cover + "]");
  return R"({"format": 1, "name": "focus", "objects": [
  {"name": "Probe", "components": [{"type": "FocusProbe"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "FocusGroup", "defaultButton": {"ref": "Canvas/Panel/Ok", "component": "Button"},
       "backButtons": [{"ref": "Canvas/Panel/Back", "component": "Button"}]}], "children": [
      )" + button("Hidden", -600, 300, R"("focusable": false, )") + R"(,
      )" + tile + R"(,
      )" + button("Ok", 0, 0) + R"(,
      )" + button("Back", 300, 0) + R"(,
      )" + button("Away", 3000, 0) + R"(,
      {"name": "Field", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, -300], "sizeDelta": [400, 80]}, {"type": "Image"},
        {"type": "InputField"}]}]},
    {"name": "Popup", "active": false, "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "Image", "color": "#00000080"},
      {"type": "FocusGroup", "backButtons": [{"ref": "Canvas/Popup/Close", "component": "Button"}]}], "children": [
      )" + button("Close", 0, 200) + R"(]}]}]})";
}

struct Focus {
  PresentEngine e{1920, 1080, false, true};
  FocusProbe* probe = nullptr;
  Focus() {
    e->types().add<FocusProbe>();
    e.ui().methods().add("call", &FocusProbe::call);
    e.spawn(screen());
    probe = e.obj("Probe").getComponent<FocusProbe>();
    e.frames(1);
  }
  void key(Key k) {
    e.scripted->press(e.scripted->framesSeen() + 1, k);
    e.frames(2);
  }
  std::string framed() {
    const Selectable* s = e.ui().keyboardFocus().focused();
    return s ? s->gameObject().name() : "";
  }
};

TEST(KeyboardFocus, TabVisitsTheControlsInDrawOrderAndPressesReachWhatATapWould) {
  Focus f;
  std::vector<std::string> order;
  for (int i = 0; i < 5; ++i) {
    f.key(Key::Tab);
    order.push_back(f.framed());
  }
  // The hidden tool, the cover inside the tile and the button off the screen are
  // no stops; the round starts again.
  EXPECT_EQ(order, (std::vector<std::string>{"Tile", "Ok", "Back", "Field", "Tile"}));
  f.key(Key::Return);  // on the tile: its cover takes the press, as a tap would
  f.key(Key::Left);    // the arrows move back
  EXPECT_EQ(f.framed(), "Field");
  f.key(Key::Space);  // a text field is pressed into editing
  EXPECT_TRUE(f.e.ui().keyboardVisible());
  f.key(Key::Space);  // while editing, space is text: no button takes it
  f.key(Key::Return);  // ends the edit and presses the default button
  EXPECT_FALSE(f.e.ui().keyboardVisible());
  f.key(Key::Escape);
  EXPECT_EQ(f.probe->calls, (std::vector<std::string>{"Cover", "Ok", "Back"}));
  EXPECT_EQ(f.probe->spaces, 1);  // only the space typed into the field reached the game
}

TEST(KeyboardFocus, APopupInFrontTakesTheKeysAndAPointerHidesTheFrame) {
  Focus f;
  f.key(Key::Tab);
  EXPECT_EQ(f.framed(), "Tile");
  f.e.obj("Canvas/Popup").setActive(true);
  f.e.frames(1);
  EXPECT_EQ(f.framed(), "");  // the popup has no default button: it waits for Tab
  f.key(Key::Down);
  EXPECT_EQ(f.framed(), "Close");  // the panel's controls behind it are not in its round
  f.key(Key::Down);
  EXPECT_EQ(f.framed(), "Close");
  f.key(Key::Return);
  f.key(Key::Escape);
  EXPECT_EQ(f.probe->calls, (std::vector<std::string>{"Close", "Close"}));
  f.e.obj("Canvas/Popup").setActive(false);
  f.e.frames(1);
  EXPECT_EQ(f.framed(), "Ok");  // back on the panel by keyboard: its default button
  f.e.scripted->tap(f.e.scripted->framesSeen() + 1, {5, 5});
  f.e.frames(3);
  EXPECT_EQ(f.framed(), "");
  // With the popup's dim over the panel, the panel's keys reach nothing.
  f.e.obj("Canvas/Popup").getComponent<FocusGroup>()->setEnabled(false);
  f.e.obj("Canvas/Popup").setActive(true);
  f.e.frames(1);
  f.key(Key::Return);
  f.key(Key::Escape);
  EXPECT_EQ(f.probe->calls.size(), 2u);
}

}  // namespace
}  // namespace wompel
