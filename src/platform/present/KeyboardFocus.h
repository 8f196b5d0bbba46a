#pragma once
// Desktop keys for every screen with buttons. A FocusGroup marks a panel, popup
// or screen whose controls the keyboard works; the group in front (the last
// active one in draw order) takes the keys:
//   Tab, and the arrows unless the screen keeps them (pages, panning), move a
//       gold frame over its visible controls, in the order they are drawn;
//   Enter and space press the framed control, or the group's default button,
//       as a tap on it would (what covers it takes the press, as for a tap);
//   Escape presses the group's back button; a group without one leaves Escape
//       to the screen's own code.
// A key used this way is taken from the game (Input::consumeKey), so a press on
// a race's popup is no jump. A pointer press hides the frame; once the keyboard
// has been used, a screen that comes to the front starts with its default button
// framed (as soon as it can be pressed). While a text field is edited only Enter, Escape
// and Tab act (space and the arrows belong to the text).
#include <vector>

#include "core/Math.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"

namespace wompel {

class Button;
class Canvas;
class Engine;
class Painter;
class RenderSystem;
class Selectable;
class UiSystem;

class FocusGroup : public Behaviour {
public:
  std::vector<Ref<Button>> backButtons;  // Escape presses the first one that can be pressed
  Ref<Button> defaultButton;  // Enter and space press it while no control is framed
  bool arrowsMove = true;     // false: the arrow keys are the screen's own

  WOMPEL_COMPONENT(FocusGroup)
  static void fields(FieldList<FocusGroup>& f);
};

class KeyboardFocus {
public:
  static constexpr const char* kFrameSprite = "menu_focus";

  // After the frame's input: the front group takes its keys. `wasEditing`: a
  // text field had the keys when the frame began.
  void step(Engine& engine, UiSystem& ui, bool wasEditing);
  // Draws the frame if the framed control lies in `canvas`.
  void drawFrame(const Canvas& canvas, Painter& painter, RenderSystem& rs) const;
  void reset();

  FocusGroup* front() const { return front_.get(); }
  Selectable* focused() const { return focused_.get(); }
  // The controls the focus visits in the group, in draw order.
  static std::vector<Selectable*> controls(FocusGroup& group);

private:
  void move(FocusGroup& group, int step);
  // Presses as a tap on the control's middle would; false when nothing there takes it.
  bool press(UiSystem& ui, Selectable& control);
  Ref<FocusGroup> front_;
  Ref<Selectable> focused_;
  bool keyboardUsed_ = false;
  bool startedHere_ = false;  // the frame was put on this screen for the player, not moved by them
};

// The screen rectangle of the frame around a control: its corners moved out by a margin.
void focusFrameCorners(const Selectable& control, Vec2 out[4]);

}  // namespace wompel
