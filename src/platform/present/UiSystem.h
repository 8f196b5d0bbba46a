#pragma once
// The UI's event system: lays out the canvases, hit-tests presses against the
// UI (no window needed), consumes presses that hit it, tracks the selected
// control and feeds typed text to the focused input field. It also draws the
// device's toast above every canvas.
#include <string>
#include <vector>

#include "core/Math.h"
#include "platform/EngineSystem.h"
#include "platform/Ref.h"
#include "platform/present/KeyboardFocus.h"
#include "platform/present/UiEvent.h"

namespace wompel {

class Engine;
class GameObject;
class Canvas;
class Graphic;
class Selectable;
class InputField;
class Painter;
class RenderSystem;

class UiSystem : public EngineSystem {
public:
  explicit UiSystem(Engine& engine) : engine_(engine) {}

  void beginFrame(Engine& engine) override;
  void afterInput(Engine& engine) override;
  void afterLateUpdate(Engine& engine) override;
  void onSceneUnloading(Engine& engine) override;

  // The object of the control pressed last (the "currently selected" control), or nullptr.
  GameObject* selected() const { return selected_.get(); }
  void setSelected(GameObject* object);
  // The pointer (mouse or a touch) is over a UI element that takes hits.
  bool pointerOverUi() const { return pointerOverUi_; }
  // A press landed on the UI this frame (and was taken away from the game).
  bool pressConsumed() const { return consumed_; }
  // The object of the topmost raycast target (a graphic or a control) under a screen point, or nullptr.
  GameObject* raycast(Vec2 screen);
  // Text typed this frame (SDL text input, or tests).
  void typeText(const std::string& utf8);
  // An input field has the focus, so the on-screen keyboard would show.
  bool keyboardVisible() const;
  // Typed text goes to `field` from now on (a panel that opens on its name field).
  void beginEdit(InputField& field);
  // Ends the edit of the field that has the typed text, if any.
  void endEdit();
  // The control a tap at the screen point would press, or nullptr.
  Selectable* controlAt(Vec2 screen);
  // The desktop keys of screens with buttons (KeyboardFocus.h).
  const KeyboardFocus& keyboardFocus() const { return focus_; }

  UiMethods& methods() { return methods_; }

  void layoutAll();
  // Lays the canvases out and returns the topmost graphic that hides the whole
  // screen (the loading overlay's picture), or nullptr. What is drawn before it
  // (the world, lower canvases) only needs its pictures made, not drawn.
  Graphic* beginDraw(Painter& painter, RenderSystem& rs);
  // After beginDraw: the canvases, hidden up to `cover`, then the toast.
  void draw(Painter& painter, RenderSystem& rs, const Graphic* cover = nullptr);
  // Queues the pictures of the screens a scene keeps hidden (its completion or
  // game-over screen), at the size they would show at now, so they are ready
  // and made with the scene's own pictures. Call on a scene's first drawn frame.
  void prefetchHidden(RenderSystem& rs);
  // Makes what the screen under `root` (shown or not) needs now: its pictures
  // queued and its texts rasterised at the sizes they show at, so the frame
  // that switches it on only draws (the completion screen with its new texts).
  void prepare(GameObject& root, RenderSystem& rs);
  // The cover of the last drawn frame, or nullptr.
  Graphic* screenCover() const { return cover_.get(); }
  void addCanvas(Canvas* c);
  void removeCanvas(Canvas* c);
  std::vector<Canvas*> canvases() const;  // by sort order, then creation

private:
  void handlePointer(Engine& engine);
  Engine& engine_;
  UiMethods methods_;
  std::vector<Canvas*> canvases_;
  Ref<GameObject> selected_;
  Ref<Graphic> cover_;
  Ref<Selectable> pressed_;
  Ref<InputField> focused_;
  KeyboardFocus focus_;
  int pressedFinger_ = -1;  // -1: mouse
  bool pointerOverUi_ = false, consumed_ = false;
  bool lastHeld_ = false;
  Vec2 lastPointer_;
};

}  // namespace wompel
