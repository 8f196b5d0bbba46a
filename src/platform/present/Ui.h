#pragma once
// Screen-space UI: canvases that scale from a reference resolution, anchored
// rectangles, text, images and the controls (button, toggle, slider, input field).
//
// Positions: a canvas puts its object at the screen centre with the scale
// factor as its scale, so the world position of any UI object is in screen
// pixels (origin bottom left) and its local position is in canvas units
// relative to its parent's pivot. anchoredPosition is the offset from the
// anchor point; both views stay in step, also when the screen is resized.
#include <string>

#include "platform/Behaviour.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/present/Layout.h"
#include "platform/present/TextCache.h"
#include "platform/present/UiEvent.h"

namespace wompel {

class Painter;
class RenderSystem;
class UiSystem;

class Canvas : public Component {
public:
  Vec2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0.5f;  // 0 width, 1 height
  int sortOrder = 0;

  WOMPEL_COMPONENT(Canvas)
  static void fields(FieldList<Canvas>& f) {
    f.add("referenceResolution", &Canvas::referenceResolution)
        .add("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .add("sortOrder", &Canvas::sortOrder);
  }

  float scaleFactor() const;
  // Size of the canvas in canvas units (screen pixels / scale factor).
  Vec2 size() const;
  // A canvas inside another canvas only orders its subtree; the outer one lays it out.
  bool isRootCanvas() const;
  // Places the canvas object over the screen (done before every hit test and draw).
  void layout();

protected:
  void onEnable() override;
  void onDisable() override;
};

class RectTransform : public Component {
public:
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};
  Vec2 pivot{0.5f, 0.5f};

  WOMPEL_COMPONENT(RectTransform)
  static void fields(FieldList<RectTransform>& f) {
    f.add("anchorMin", &RectTransform::anchorMin)
        .add("anchorMax", &RectTransform::anchorMax)
        .add("anchoredPosition", &RectTransform::anchored_)
        .add("sizeDelta", &RectTransform::sizeDelta)
        .add("pivot", &RectTransform::pivot);
  }

  Vec2 anchoredPosition();
  void setAnchoredPosition(Vec2 p);
  // The rect in local units, origin at the pivot.
  Rect rect() const;
  // Corners in screen pixels: bottom left, bottom right, top right, top left.
  void worldCorners(Vec2 out[4]) const;
  // Brings local position and anchored position in step (run by the layout pass).
  void sync();

  // A screen point in the local space of `rect` (screen-space canvas); false if the rect is degenerate.
  static bool screenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screen, Vec2& local);

private:
  RectLayout layoutOf() const { return {anchorMin, anchorMax, sizeDelta, pivot}; }
  Vec2 parentSize() const;
  Vec2 parentPivot() const;
  Vec2 anchored_{0, 0};
  Vec2 lastRef_{0, 0};
  std::uint64_t lastStamp_ = 0;
  bool synced_ = false;
};

// Size and pivot of any object inside a canvas: its RectTransform, the canvas
// itself, or (for a plain object) the rect of its parent.
Rect uiLocalRect(const GameObject& object);
// The screen point lies inside the object's UI rectangle (rotation and scale included).
bool uiContains(const GameObject& object, Vec2 screen);
// The object's UI rectangle in screen pixels: bottom left, bottom right, top right, top left.
void uiCorners(const GameObject& object, Vec2 out[4]);

class Graphic : public Component {
public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

  // Drawn with the selectable's state tint (pressed, disabled) multiplied in.
  virtual void drawUi(Painter& painter, RenderSystem& rs) = 0;
  // Draws opaque over every pixel of `screen` (pixels, bottom-left origin): what lies beneath is not drawn.
  virtual bool hidesScreen(Painter&, RenderSystem&, Rect /*screen*/) { return false; }
  // Queues the pictures drawUi would need, without drawing (a hidden screen made ahead).
  virtual void prefetch(RenderSystem&) {}
  // Makes now what drawUi will need (a screen about to be switched on; see
  // UiSystem::prepare): the pictures queued, a text rasterised.
  virtual void prepare(RenderSystem& rs) { prefetch(rs); }
  Color stateTint{1, 1, 1, 1};

protected:
  Color effectiveColor() const {
    return {color.r * stateTint.r, color.g * stateTint.g, color.b * stateTint.b, color.a * stateTint.a};
  }
};

class Image : public Graphic {
public:
  std::string sprite;  // empty: a plain coloured rectangle
  bool preserveAspect = false;

  WOMPEL_COMPONENT(Image)
  static void fields(FieldList<Image>& f) {
    f.add("sprite", &Image::sprite)
        .add("color", &Image::color)
        .add("raycastTarget", &Image::raycastTarget)
        .add("preserveAspect", &Image::preserveAspect);
  }
  void drawUi(Painter& painter, RenderSystem& rs) override;
  bool hidesScreen(Painter& painter, RenderSystem& rs, Rect screen) override;
  void prefetch(RenderSystem& rs) override;

private:
  // The size the sprite is drawn at within `frameSize` (preserveAspect fits it).
  Vec2 drawnSize(RenderSystem& rs, Vec2 frameSize);
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
template <>
struct EnumNames<TextAnchor> {
  static constexpr std::pair<std::string_view, TextAnchor> entries[] = {
      {"UpperLeft", TextAnchor::UpperLeft},     {"UpperCenter", TextAnchor::UpperCenter},
      {"UpperRight", TextAnchor::UpperRight},   {"MiddleLeft", TextAnchor::MiddleLeft},
      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
      {"LowerLeft", TextAnchor::LowerLeft},     {"LowerCenter", TextAnchor::LowerCenter},
      {"LowerRight", TextAnchor::LowerRight}};
};

class Text : public Graphic {
public:
  std::string text;
  int fontSize = 32;  // canvas units
  bool bold = false;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool wrap = true;      // wrap at the rect's width
  bool bestFit = false;  // shrink (down to half the size) until the text fits the rect

  WOMPEL_COMPONENT(Text)
  static void fields(FieldList<Text>& f) {
    f.add("text", &Text::text)
        .add("fontSize", &Text::fontSize)
        .add("bold", &Text::bold)
        .add("alignment", &Text::alignment)
        .add("wrap", &Text::wrap)
        .add("bestFit", &Text::bestFit)
        .add("color", &Text::color)
        .add("raycastTarget", &Text::raycastTarget);
  }
  void drawUi(Painter& painter, RenderSystem& rs) override;
  // Rasterises the text at the size it would show at now, without drawing it.
  void prepare(RenderSystem& rs) override;
};

// Base of the controls: interactable flag and the pressed / disabled look.
class Selectable : public Behaviour {
public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // empty: the Graphic on the same object
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  // The keyboard focus may visit it (hidden tools say no; see KeyboardFocus.h).
  bool focusable = true;

  bool isInteractable() const { return interactable && isActiveAndEnabled(); }
  bool isPressed() const { return pressed_; }

  // Pointer events from the UiSystem (screen pixels).
  virtual void pointerDown(Vec2 /*screen*/) {}
  virtual void pointerDrag(Vec2 /*screen*/) {}
  virtual void pointerClick(Vec2 /*screen*/) {}
  virtual void deselected() {}
  // Extra drawing of controls without child graphics (slider track, toggle box).
  virtual void drawWidget(Painter&, RenderSystem&) {}
  void setPressed(bool p) { pressed_ = p; }
  void applyTint();

protected:
  template <class T>
  static void selectableFields(FieldList<T>& f) {
    f.add("interactable", &T::interactable)
        .add("targetGraphic", &T::targetGraphic)
        .add("normalColor", &T::normalColor)
        .add("pressedColor", &T::pressedColor)
        .add("disabledColor", &T::disabledColor)
        .add("focusable", &T::focusable);
  }

private:
  bool pressed_ = false;
};

class Button : public Selectable {
public:
  UiEvent<> onClick;
  // Runs when a press lands on the button, before any release: controls that
  // must answer at once (a jump) use it instead of onClick.
  UiEvent<> onPointerDown;
  WOMPEL_COMPONENT(Button)
  static void fields(FieldList<Button>& f) {
    selectableFields(f);
    f.add("onClick", &Button::onClick).add("onPointerDown", &Button::onPointerDown);
  }
  // What a tap on the button does (no effect while not interactable).
  void click();
  void pointerClick(Vec2) override { click(); }
  void pointerDown(Vec2) override;
};

class Toggle : public Selectable {
public:
  bool isOn = false;
  Ref<Graphic> graphic;  // shown while on; empty: the toggle draws its own check box
  UiEvent<bool> onValueChanged;
  Color boxColor{1, 1, 1, 1}, checkColor{0.2f, 0.6f, 0.2f, 1};
  WOMPEL_COMPONENT(Toggle)
  static void fields(FieldList<Toggle>& f) {
    selectableFields(f);
    f.add("isOn", &Toggle::isOn).add("graphic", &Toggle::graphic).add("onValueChanged", &Toggle::onValueChanged)
        .add("boxColor", &Toggle::boxColor).add("checkColor", &Toggle::checkColor);
  }
  void setIsOn(bool on);
  void pointerClick(Vec2) override;
  void drawWidget(Painter& painter, RenderSystem& rs) override;

protected:
  void update() override;
};

class Slider : public Selectable {
public:
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  UiEvent<float> onValueChanged;
  Color backgroundColor{0.25f, 0.25f, 0.25f, 1}, fillColor{0.35f, 0.75f, 0.35f, 1}, handleColor{1, 1, 1, 1};

  WOMPEL_COMPONENT(Slider)
  static void fields(FieldList<Slider>& f) {
    selectableFields(f);
    f.add("minValue", &Slider::minValue)
        .add("maxValue", &Slider::maxValue)
        .add("wholeNumbers", &Slider::wholeNumbers)
        .add("value", &Slider::value_)
        .add("onValueChanged", &Slider::onValueChanged)
        .add("backgroundColor", &Slider::backgroundColor)
        .add("fillColor", &Slider::fillColor)
        .add("handleColor", &Slider::handleColor);
  }
  float value() const { return value_; }
  // Clamped (and rounded for whole numbers); notifies when the value changes.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  float normalizedValue() const;

  void pointerDown(Vec2 screen) override { pointerDrag(screen); }
  void pointerDrag(Vec2 screen) override;
  void drawWidget(Painter& painter, RenderSystem& rs) override;

private:
  float clampValue(float v) const;
  float value_ = 0;
};

class InputField : public Selectable {
public:
  std::string text;
  int characterLimit = 0;  // characters (not bytes); 0 = no limit
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;  // shown while the text is empty
  UiEvent<std::string> onValueChanged;
  UiEvent<std::string> onEndEdit;

  WOMPEL_COMPONENT(InputField)
  static void fields(FieldList<InputField>& f) {
    selectableFields(f);
    f.add("text", &InputField::text)
        .add("characterLimit", &InputField::characterLimit)
        .add("textComponent", &InputField::textComponent)
        .add("placeholder", &InputField::placeholder)
        .add("onValueChanged", &InputField::onValueChanged)
        .add("onEndEdit", &InputField::onEndEdit);
  }

  bool isFocused() const { return focused_; }
  void activateInputField();
  void deactivateInputField();  // ends the edit (onEndEdit)
  // Typed text (UTF-8); control characters are dropped, the limit holds.
  void appendText(const std::string& utf8);
  void backspace();
  void setTextWithoutNotify(std::string t) { text = std::move(t); }

  void pointerClick(Vec2) override { activateInputField(); }
  void deselected() override { deactivateInputField(); }
  // Shows the text (or the placeholder) and the blinking caret.
  void refreshDisplay(double unscaledTime);

protected:
  void onDisable() override;

private:
  bool focused_ = false;
};

// Number of UTF-8 characters in a text.
std::size_t utf8Length(const std::string& s);

}  // namespace wompel
