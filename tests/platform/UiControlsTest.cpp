// Buttons, selection, presses taken by the UI, sliders, toggles and input fields,
// driven by scripted taps on a headless screen.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "platform/TypeRegistry.h"
#include "platform/present/Ui.h"

namespace wompel {
namespace {

using test::PresentEngine;

// A behaviour with operations that scenes bind to, and one that reads the pointer.
class UiProbe : public Behaviour {
public:
  WOMPEL_COMPONENT(UiProbe)
  std::vector<std::string> calls;
  // The two counters follow separate ways a press reaches game code: the mouse button state and
  // the touch list. A press has to be kept from both.
  int worldPresses = 0, worldTouches = 0;
  void hit() { calls.push_back("hit"); }
  void withInt(int v) { calls.push_back("int " + std::to_string(v)); }
  void withText(std::string t) { calls.push_back("text " + t); }
  // The cast cuts off the fraction after scaling by 100, so 0.25 is recorded as "float 25" and 1
  // as "float 100".
  void withFloat(float v) { calls.push_back("float " + std::to_string(static_cast<int>(v * 100))); }

protected:
  // Runs as ordinary game code and polls the input each frame, so a press that the UI has taken
  // must not show up here.
  void update() override {
    Input& in = engine().input();
    if (in.getMouseButtonDown(0)) ++worldPresses;
    for (const Touch& t : in.touches())
      if (t.phase == TouchPhase::Began) ++worldTouches;
  }
};

// The tests' tap points follow from these rectangles, measured from the middle of a 1920x1080
// screen with y upwards. Go is centred on (960, 540) and spans x 860 to 1060, y 490 to 590. Volume
// sits at y 540 - 300 = 240 and spans x 760 to 1160. Name sits at y 540 + 300 = 840. Moving or
// resizing one means changing the taps too.
constexpr const char* kPanel = R"({"format": 1, "name": "ui", "objects": [
  {"name": "Probe", "components": [{"type": "UiProbe"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Go", "components": [
      {"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Image"},
      {"type": "Button", "onClick": [
        {"target": {"ref": "Probe"}, "component": "UiProbe", "method": "hit"},
        {"target": {"ref": "Probe"}, "component": "UiProbe", "method": "withInt", "arg": 7}]}],
     "children": [{"name": "Caption", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Text", "text": "Los"}]}]},
    {"name": "Volume", "components": [
      {"type": "RectTransform", "anchoredPosition": [0, -300], "sizeDelta": [400, 40]},
      {"type": "Slider", "onValueChanged": [{"target": {"ref": "Probe"}, "component": "UiProbe", "method": "withFloat"}]}]},
    {"name": "Name", "components": [
      {"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [400, 80]}, {"type": "Image"},
      {"type": "InputField", "characterLimit": 5,
       "textComponent": {"ref": "Canvas/Name/Text", "component": "Text"},
       "placeholder": {"ref": "Canvas/Name/Placeholder", "component": "Text"},
       "onEndEdit": [{"target": {"ref": "Probe"}, "component": "UiProbe", "method": "withText"}]}],
     "children": [
       {"name": "Text", "components": [{"type": "RectTransform"}, {"type": "Text", "raycastTarget": false}]},
       {"name": "Placeholder", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Name", "raycastTarget": false}]}]}]}]})";

struct Fixture {
  PresentEngine e{1920, 1080, false, true};
  UiProbe* probe = nullptr;
  // The panel refers to the component type and its methods by name, so both are registered before
  // it is spawned. The one frame at the end runs before a test sends its first tap.
  Fixture() {
    e->types().add<UiProbe>();
    e.ui().methods().add("hit", &UiProbe::hit).add("withInt", &UiProbe::withInt).add("withText", &UiProbe::withText)
        .add("withFloat", &UiProbe::withFloat);
    e.spawn(kPanel);
    probe = e.obj("Probe").getComponent<UiProbe>();
    e.frames(1);
  }
  // The first frame that has not run yet. Input scheduled for it arrives with the next call to
  // frames(), while an earlier number would already have gone by.
  uint64_t next() const { return e.scripted->framesSeen() + 1; }
};

TEST(UiControls, ButtonClicksRunSceneCallsThenListenersInOrder) {
  Fixture f;
  auto* go = f.e.obj("Canvas/Go").getComponent<Button>();
  go->onClick.addListener([&] { f.probe->calls.push_back("listener 1"); });
  go->onClick.addListener([&] { f.probe->calls.push_back("listener 2"); });
  // The caption is stretched over the whole button, so it lies under the tap in the button's
  // place.
  f.e.scripted->tap(f.next(), {960, 540});  // on the caption, which belongs to the button
  f.e.frames(3);
  EXPECT_EQ(f.probe->calls, (std::vector<std::string>{"hit", "int 7", "listener 1", "listener 2"}));
  // The selection is the button's object, not the caption that was hit.
  EXPECT_EQ(f.e.ui().selected(), &f.e.obj("Canvas/Go"));

  // Re-wired: all earlier actions are gone, the new one runs alone.
  f.probe->calls.clear();
  // This drops the calls wired in the scene data as well as the listeners added in code, so
  // neither "hit" nor "int 7" comes back below.
  go->onClick.removeAllListeners();
  go->onClick.addListener([&] { f.probe->calls.push_back("new"); });
  f.e.scripted->tap(f.next(), {1000, 500});
  f.e.frames(3);
  EXPECT_EQ(f.probe->calls, (std::vector<std::string>{"new"}));
}

TEST(UiControls, PressesOnTheUiDoNotReachTheGame) {
  Fixture f;
  f.e.scripted->tap(f.next(), {960, 540});      // the button
  // Both taps are scheduled before any frame runs, so next() gives the same number twice. The
  // offset of 4 keeps the second press clear of the first.
  f.e.scripted->tap(f.next() + 4, {100, 100});  // empty screen
  f.e.frames(8);
  // Two taps were made but one is counted: the tap on the empty screen, seen once as a mouse press
  // and once as a touch.
  EXPECT_EQ(f.probe->worldPresses, 1);
  EXPECT_EQ(f.probe->worldTouches, 1);
  EXPECT_EQ(f.e.ui().selected(), nullptr);  // a press on nothing clears the selection
}

TEST(UiControls, NonInteractableButtonsBlockButDoNotClick) {
  Fixture f;
  f.e.obj("Canvas/Go").getComponent<Button>()->interactable = false;
  f.e.scripted->tap(f.next(), {960, 540});
  f.e.frames(3);
  EXPECT_TRUE(f.probe->calls.empty());
  // The disabled button still takes the press; it does not fall through to the game behind it.
  EXPECT_EQ(f.probe->worldPresses, 0);
}

TEST(UiControls, ReleasingOutsideTheButtonCancelsTheClick) {
  Fixture f;
  // The drag starts on the button and is let go at (200, 200), well left of its edge at x 860.
  f.e.scripted->drag(f.next(), {960, 540}, {200, 200}, 4);
  f.e.frames(8);
  EXPECT_TRUE(f.probe->calls.empty());
}

TEST(UiControls, PressActionsRunOnTheDownFrameEvenWithoutAClick) {
  Fixture f;
  auto* go = f.e.obj("Canvas/Go").getComponent<Button>();
  std::vector<uint64_t> downs;
  // The listener notes the frame number during the callback, so the check below proves the action
  // ran on the very frame of the press and not on the release.
  go->onPointerDown.addListener([&] { downs.push_back(f.e.scripted->framesSeen()); });
  uint64_t at = f.next();
  f.e.scripted->drag(at, {960, 540}, {200, 200}, 4);  // pressed, then dragged off: no click
  f.e.frames(8);
  EXPECT_EQ(downs, (std::vector<uint64_t>{at}));
  EXPECT_TRUE(f.probe->calls.empty());
  go->interactable = false;
  f.e.scripted->tap(f.next(), {960, 540});
  f.e.frames(3);
  // Still the one entry from the drag: a button that is not interactable runs no press actions
  // either.
  EXPECT_EQ(downs.size(), 1u);
}

TEST(UiControls, UnboundSceneCallsAreLoggedAndSkipped) {
  Fixture f;
  LogCapture log(f.e->log());
  auto* go = f.e.obj("Canvas/Go").getComponent<Button>();
  // Two different failures follow the scene's two good calls: a live object with an unknown method
  // name, then an empty object reference.
  go->onClick.calls.push_back({Ref<GameObject>(&f.e.obj("Probe")), "UiProbe", "noSuchMethod", {}});
  go->onClick.calls.push_back({Ref<GameObject>(), "UiProbe", "hit", {}});
  // Clicks directly, with no input and no frames, so the calls have run by the time it returns.
  go->click();
  EXPECT_EQ(f.probe->calls, (std::vector<std::string>{"hit", "int 7"}));
  EXPECT_EQ(log.count("skipped"), 2);
}

TEST(UiControls, SliderNotifiesOnlyWhenAskedAndOnlyOnChange) {
  Fixture f;
  auto* s = f.e.obj("Canvas/Volume").getComponent<Slider>();
  // Stores 1 silently. The next line then sets the same value and must stay silent too, which
  // shows that the comparison is with the stored value.
  s->setValueWithoutNotify(1);
  EXPECT_EQ(s->value(), 1);
  s->setValue(1);  // unchanged: no call
  s->setValue(0.25f);
  s->setValue(7);  // clamped to the maximum
  EXPECT_EQ(s->value(), 1);
  // Three setValue calls leave two entries: the repeated 1 is dropped, 0.25 is reported, and 7 is
  // reported as the clamped 1.
  EXPECT_EQ(f.probe->calls, (std::vector<std::string>{"float 25", "float 100"}));
  s->wholeNumbers = true;
  s->setValueWithoutNotify(0.4f);
  EXPECT_EQ(s->value(), 0);
  // Dragging across the track: the left quarter of the 400-wide slider.
  f.probe->calls.clear();
  // With whole numbers still on, the slider could not rest at the 0.25 expected below.
  s->wholeNumbers = false;
  // The track starts at x 760, so x 860 is 100 of its 400 units along: 0.25.
  f.e.scripted->tap(f.next(), {960 - 100, 240});
  f.e.frames(3);
  EXPECT_NEAR(s->value(), 0.25f, 0.01f);
  EXPECT_EQ(f.probe->worldPresses, 0);
}

TEST(UiControls, InputFieldTypesWithinItsLimitAndEndsTheEdit) {
  Fixture f;
  auto* field = f.e.obj("Canvas/Name").getComponent<InputField>();
  auto* shown = f.e.obj("Canvas/Name/Text").getComponent<Text>();
  auto* placeholder = f.e.obj("Canvas/Name/Placeholder").getComponent<Text>();
  // Text typed without a focused field is discarded, not queued: none of it appears once the field
  // is focused below.
  f.e.ui().typeText("ignored");  // nothing has the focus yet
  f.e.frames(1);
  EXPECT_TRUE(placeholder->enabled());
  // Both texts inside the field have raycastTarget off, so the tap lands on the field itself.
  f.e.scripted->tap(f.next(), {960, 840});
  f.e.frames(3);
  ASSERT_TRUE(field->isFocused());
  EXPECT_TRUE(f.e.ui().keyboardVisible());
  // The escape ends at "r" because that is no hex digit; a letter from a to f right after it would
  // be read as part of the escape.
  f.e.ui().typeText("Jü\x01rgen");  // a control byte is dropped; the limit is 5 characters
  f.e.frames(1);
  // The limit counts characters, not bytes: "ü" takes two bytes in UTF-8, yet J, ü, r, g, e all
  // fit and only the "n" is cut.
  EXPECT_EQ(field->text, "Jürge");
  // The bar is a caret that exists only in the shown text while the field has the focus; the
  // field's own text never holds it.
  EXPECT_EQ(shown->text, "Jürge|");
  EXPECT_FALSE(placeholder->enabled());
  f.e.ui().typeText("\b");  // typed backspace and the Backspace key each take one character
  f.e.scripted->press(f.next(), Key::Backspace);
  f.e.frames(2);
  EXPECT_EQ(field->text, "Jür");
  f.e.ui().typeText("\b");
  // No frame runs in between: typed text changes the field during the call.
  EXPECT_EQ(field->text, "Jü");  // a two-byte character goes in one step
  f.e.scripted->press(f.next(), Key::Return);
  f.e.frames(2);
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(shown->text, "Jü");
  // The scene call fires once, at the end of the edit and with the final text, not for each
  // character.
  EXPECT_EQ(f.probe->calls, (std::vector<std::string>{"text Jü"}));
}

// Fixture is not used because the input source has to be added after the UI exists. The methods
// left unbound here belong to the slider and the input field, which this test does not touch.
TEST(UiControls, ASourceAddedAfterTheUiStillClicksButtons) {
  PresentEngine e;
  e->types().add<UiProbe>();
  e.ui().methods().add("hit", &UiProbe::hit).add("withInt", &UiProbe::withInt);
  e.spawn(kPanel);
  auto* late = e->emplaceSystem<ScriptedInput>();
  late->tap(2, {960, 540});
  e.frames(5);
  EXPECT_EQ(e.obj("Probe").getComponent<UiProbe>()->calls, (std::vector<std::string>{"hit", "int 7"}));
}

}  // namespace
}  // namespace wompel
