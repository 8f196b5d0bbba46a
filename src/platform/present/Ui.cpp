/*
 * Lays out UI rectangles, draws images, texts and controls into them, and tests pointer positions
 * against them. A root canvas centres and scales its transform so that world units are screen
 * pixels, and RectTransform keeps its anchor offset and its local position in step. Drawing and
 * hit tests share one path: local rectangle, four world corners, then a frame of centre, size,
 * axes and angle. Corners are read from the transforms, so canvas layout and rect sync must have
 * run for them to be current. Local y runs upwards throughout.
 */
#include "platform/present/Ui.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/present/Geometry.h"
#include "platform/present/Painter.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/UiSystem.h"

namespace wompel {

// ---- Canvas ----------------------------------------------------------------

float Canvas::scaleFactor() const {
  Vec2 s = screenSizeOf(engine());
  return canvasScaleFactor(s.x, s.y, referenceResolution, matchWidthOrHeight);
}

// The screen in canvas units: a 1920x1080 screen at factor 1.5 is 1280x720.
Vec2 Canvas::size() const {
  Vec2 s = screenSizeOf(engine());
  float f = scaleFactor();
  return {s.x / f, s.y / f};
}

// Disabled canvases above do not count, so a nested canvas becomes a root once the ones above it
// are disabled.
bool Canvas::isRootCanvas() const {
  for (GameObject* p = gameObject().parent(); p; p = p->parent())
    if (Canvas* c = p->getComponent<Canvas>(); c && c->enabled()) return false;
  return true;
}

// Only a root is placed; a nested canvas keeps its own transform. Each part is written only when
// it is off, so an unchanged screen leaves the transform untouched.
void Canvas::layout() {
  if (!isRootCanvas()) return;
  Transform& t = transform();
  Vec2 screen = screenSizeOf(engine());
  float f = scaleFactor();
  Vec3 want{screen.x / 2, screen.y / 2, 0};
  Vec3 pos = t.position();
  if (std::abs(pos.x - want.x) > 1e-3f || std::abs(pos.y - want.y) > 1e-3f || pos.z != 0) t.setPosition(want);
  if (!(t.rotation() == Quat{})) t.setRotation(Quat{});
  // The parent's scale is divided out so that the world scale ends up as f: factor 2 under a
  // parent scaled 0.5 needs a local scale of 4.
  Vec3 parentScale{1, 1, 1};
  if (Transform* p = t.parent()) parentScale = p->lossyScale();
  auto div = [](float a, float b) { return std::abs(b) > 1e-6f ? a / b : a; };
  Vec3 ls{div(f, parentScale.x), div(f, parentScale.y), div(1, parentScale.z)};
  Vec3 cur = t.localScale();
  if (std::abs(cur.x - ls.x) > 1e-6f || std::abs(cur.y - ls.y) > 1e-6f || std::abs(cur.z - ls.z) > 1e-6f)
    t.setLocalScale(ls);
}

void Canvas::onEnable() {
  if (auto* ui = engine().system<UiSystem>()) ui->addCanvas(this);
}
void Canvas::onDisable() {
  if (auto* ui = engine().system<UiSystem>()) ui->removeCanvas(this);
}

// ---- Rect layout -------------------------------------------------------------

Rect uiLocalRect(const GameObject& o) {
  // The first case that fits wins: own RectTransform, root canvas, size of the parent, whole
  // screen. RectTransform::rect asks for the parent's size through here again, so the lookup
  // climbs the hierarchy.
  if (auto* rt = o.getComponent<RectTransform>()) return rt->rect();
  if (auto* c = o.getComponent<Canvas>(); c && c->isRootCanvas()) {
    Vec2 s = c->size();
    return {-s.x / 2, -s.y / 2, s.x, s.y};
  }
  if (GameObject* p = o.parent()) {
    Rect pr = uiLocalRect(*p);
    // Only the parent's size is taken over, centred on this object's origin: a 200x100 parent
    // gives {-100, -50, 200, 100} whatever its pivot.
    return {-pr.width / 2, -pr.height / 2, pr.width, pr.height};
  }
  Vec2 s = screenSizeOf(o.engine());
  return {-s.x / 2, -s.y / 2, s.x, s.y};
}

Vec2 RectTransform::parentSize() const {
  GameObject* p = gameObject().parent();
  if (!p) return screenSizeOf(engine());
  Rect r = uiLocalRect(*p);
  return {r.width, r.height};
}

// The centre is the fallback because uiLocalRect centres the rectangle of a parent without a
// RectTransform.
Vec2 RectTransform::parentPivot() const {
  GameObject* p = gameObject().parent();
  if (!p) return {0.5f, 0.5f};
  if (auto* rt = p->getComponent<RectTransform>()) return rt->pivot;
  return {0.5f, 0.5f};
}

Rect RectTransform::rect() const { return layoutOf().localRect(parentSize()); }

// Reconciles the anchor offset with the local position, which other code may also write. With the
// reference at x = 100 and an offset of 10, local x is 110. If code moves it to 130 the offset
// becomes 30; if the reference then goes to 150, local x follows to 180.
void RectTransform::sync() {
  Transform& t = transform();
  Vec2 ref = layoutOf().anchorReference(parentSize(), parentPivot());
  Vec3 local = t.localPosition();
  bool push = false;
  if (!synced_) {
    // A scene that places a UI object only by its position keeps that place.
    if (anchored_ == Vec2{0, 0} && (local.x != 0 || local.y != 0)) anchored_ = local.xy() - ref;
    push = true;
  } else if (t.changeCount() != lastStamp_) {
    // Measured from the old reference, which the moved position was based on. Using the new one
    // would swallow a parent resize that happened since the last sync.
    anchored_ = local.xy() - lastRef_;  // moved by code: its local position wins
    push = !(ref == lastRef_);
  } else if (!(ref == lastRef_)) {
    push = true;  // the parent changed size: keep the offset from the anchor
  }
  if (push) {
    Vec3 want{ref.x + anchored_.x, ref.y + anchored_.y, local.z};
    if (!(want == local)) t.setLocalPosition(want);
  }
  synced_ = true;
  lastRef_ = ref;
  // Stamped after the write above; otherwise the next sync would take this one's own change for a
  // move by code.
  lastStamp_ = t.changeCount();
}

// Syncs first, so a move made through the transform is already in the returned offset.
Vec2 RectTransform::anchoredPosition() {
  sync();
  return anchored_;
}

void RectTransform::setAnchoredPosition(Vec2 p) {
  anchored_ = p;
  // Marks the offset as settled, so a first sync does not replace an offset of zero with the
  // position the scene gave.
  synced_ = true;
  Vec2 ref = layoutOf().anchorReference(parentSize(), parentPivot());
  Vec3 local = transform().localPosition();
  transform().setLocalPosition({ref.x + p.x, ref.y + p.y, local.z});
  lastRef_ = ref;
  lastStamp_ = transform().changeCount();
}

// The order matters to frameOf and the slider: from corner 0, corner 1 lies along the width and
// corner 3 along the height.
void RectTransform::worldCorners(Vec2 out[4]) const {
  Rect r = rect();
  const Transform& t = transform();
  out[0] = t.transformPoint({r.x, r.y, 0}).xy();
  out[1] = t.transformPoint({r.x + r.width, r.y, 0}).xy();
  out[2] = t.transformPoint({r.x + r.width, r.y + r.height, 0}).xy();
  out[3] = t.transformPoint({r.x, r.y + r.height, 0}).xy();
}

namespace {
bool quadContains(const Vec2 q[4], Vec2 p) {
  // Same side of all four edges (either winding, so mirrored rects work too).
  int pos = 0, neg = 0;
  for (int i = 0; i < 4; ++i) {
    Vec2 a = q[i], b = q[(i + 1) % 4];
    // The cross product's sign tells the side of the edge. A point exactly on an edge adds to
    // neither count, so the border belongs to the rectangle.
    float c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (c > 0) ++pos;
    if (c < 0) ++neg;
  }
  return pos == 0 || neg == 0;
}

void cornersOf(const GameObject& o, Vec2 out[4]) {
  if (auto* rt = o.getComponent<RectTransform>()) {
    rt->worldCorners(out);
    return;
  }
  Rect r = uiLocalRect(o);
  const Transform& t = o.transform();
  out[0] = t.transformPoint({r.x, r.y, 0}).xy();
  out[1] = t.transformPoint({r.x + r.width, r.y, 0}).xy();
  out[2] = t.transformPoint({r.x + r.width, r.y + r.height, 0}).xy();
  out[3] = t.transformPoint({r.x, r.y + r.height, 0}).xy();
}

// Centre, size and angle of a screen quad (for textures).
struct QuadFrame {
  // The default axes stay in use when a side has no length, where dividing by it would give no
  // direction.
  Vec2 center, size, ux{1, 0}, uy{0, 1};
  float angle = 0;
  bool mirrored = false;
};
// Corners (100,100), (300,100), (300,150), (100,150) give size 200x50, centre (200,125), angle 0
// and no mirroring.
QuadFrame frameOf(const Vec2 c[4]) {
  QuadFrame f;
  Vec2 ex = c[1] - c[0], ey = c[3] - c[0];
  f.size = {ex.length(), ey.length()};
  f.center = (c[0] + c[2]) * 0.5f;
  if (f.size.x > 0) f.ux = ex / f.size.x;
  if (f.size.y > 0) f.uy = ey / f.size.y;
  f.angle = std::atan2(ex.y, ex.x) * kRad2Deg;
  // A rectangle flipped in x has its width axis pointing left: the angle is 180 and the cross
  // product negative, so this flag carries what a turn alone cannot.
  f.mirrored = ex.x * ey.y - ex.y * ey.x < 0;
  return f;
}
}  // namespace

bool RectTransform::screenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screen, Vec2& local) {
  Vec3 s = rect.transform().lossyScale();
  // A collapsed rectangle has no inverse mapping; `local` is then left as it was.
  if (std::abs(s.x) < 1e-9f || std::abs(s.y) < 1e-9f) return false;
  local = rect.transform().inverseTransformPoint({screen.x, screen.y, rect.transform().position().z}).xy();
  return true;
}

bool uiContains(const GameObject& o, Vec2 screen) {
  Vec2 c[4];
  cornersOf(o, c);
  return quadContains(c, screen);
}

void uiCorners(const GameObject& object, Vec2 out[4]) { cornersOf(object, out); }

// ---- Graphics ----------------------------------------------------------------

void Image::drawUi(Painter& painter, RenderSystem& rs) {
  Color col = effectiveColor();
  if (col.a <= 0 || !painter.gfx()) return;
  Vec2 c[4];
  cornersOf(gameObject(), c);
  if (sprite.empty()) {
    painter.fillCorners(c, col);
    return;
  }
  QuadFrame f = frameOf(c);
  // Also keeps a zero height out of the division in drawnSize.
  if (f.size.x < 0.5f || f.size.y < 0.5f) return;
  const Vec2 size = drawnSize(rs, f.size);
  if (TexturePtr tex = rs.sprites().texture(*painter.gfx(), sprite, size))
    painter.texture(*tex, f.center, size, f.angle, false, f.mirrored, col);
}

// Fits the sprite's aspect inside the box: a 200x100 sprite in a 100x100 box is drawn 100x50.
// Without sprite info the box is used as it is.
Vec2 Image::drawnSize(RenderSystem& rs, Vec2 size) {
  if (preserveAspect) {
    if (const SpriteInfo* info = rs.sprites().info(sprite); info && info->size.y > 0) {
      float aspect = info->size.x / info->size.y;
      if (size.x / size.y > aspect) size.x = size.y * aspect;
      else size.y = size.x / aspect;
    }
  }
  return size;
}

// Repeats drawUi's checks and size, so the picture asked for ahead is the one the draw will want.
void Image::prefetch(RenderSystem& rs) {
  if (sprite.empty() || effectiveColor().a <= 0) return;
  Vec2 c[4];
  cornersOf(gameObject(), c);
  const QuadFrame f = frameOf(c);
  if (f.size.x < 0.5f || f.size.y < 0.5f) return;
  rs.sprites().prefetch(sprite, drawnSize(rs, f.size));
}

bool Image::hidesScreen(Painter& painter, RenderSystem& rs, Rect screen) {
  // Answers true only for full cover: a translucent colour, a gap at any screen edge or a picture
  // that is not opaque gives false.
  if (effectiveColor().a < 1 || !painter.gfx()) return false;
  Vec2 c[4];
  cornersOf(gameObject(), c);
  QuadFrame f = frameOf(c);
  // Upright only; a turned rectangle is not worth the geometry.
  if (std::abs(f.angle) > 0.01f || (preserveAspect && !sprite.empty())) return false;
  Rect r = geom::bounds({c[0], c[1], c[2], c[3]});
  if (r.x > screen.x || r.y > screen.y || r.x + r.width < screen.x + screen.width ||
      r.y + r.height < screen.y + screen.height)
    return false;
  if (sprite.empty()) return true;
  // The picture this frame draws (a stand-in size counts as well); none yet covers nothing.
  TexturePtr tex = rs.sprites().texture(*painter.gfx(), sprite, f.size);
  return tex && tex->opaque();
}

namespace {
// The text's texture at the size it shows at, with the frame and corners it is placed by.
TexturePtr renderedText(Text& t, float alpha, RenderSystem& rs, QuadFrame& f, Vec2 (&c)[4]) {
  // `f` and `c` are filled only past the first checks, so callers may use them only when a texture
  // comes back.
  const std::string& text = t.text;
  const bool bold = t.bold;
  if (text.empty() || alpha <= 0 || !rs.gfx()) return nullptr;
  cornersOf(t.gameObject(), c);
  f = frameOf(c);
  Rect local = uiLocalRect(t.gameObject());
  if (local.width <= 0 || f.size.x < 1) return nullptr;
  // Converts font units to screen pixels: a rectangle 200 units wide shown 300 pixels wide turns
  // font size 20 into 30 pixels.
  float pxPerUnit = f.size.x / local.width;
  int px = static_cast<int>(std::lround(float(t.fontSize) * pxPerUnit));
  if (px < 3) return nullptr;
  // At least 1, since 0 tells the text cache not to wrap.
  int wrapWidth = t.wrap ? std::max(1, static_cast<int>(f.size.x)) : 0;
  if (t.bestFit) {
    // Shrinks by a tenth until the text fits, wrapped text by height alone. From 40 the sizes are
    // 36, 32, 28, 25, 22; if 22 is still too large, the loop ends at 19, below the floor of 20,
    // and that size is used unmeasured.
    for (int floor = std::max(3, px / 2); px > floor; px = px * 9 / 10) {
      Vec2 m = rs.text().measure(text, px, bold, wrapWidth);
      if (m.y <= f.size.y && (t.wrap || m.x <= f.size.x)) break;
    }
  }
  // This aligns lines within the texture; drawUi places the texture in the rectangle by the same
  // column.
  const int col3 = static_cast<int>(t.alignment) % 3;
  return rs.text().render(*rs.gfx(), text, px, bold, wrapWidth,
                          col3 == 0 ? TextAlign::Left : col3 == 1 ? TextAlign::Center : TextAlign::Right);
}
}  // namespace

// The texture is dropped here but stays in the text cache, where drawUi finds it under the same
// key. Colour is not part of that key.
void Text::prepare(RenderSystem& rs) {
  QuadFrame f;
  Vec2 c[4];
  renderedText(*this, effectiveColor().a, rs, f, c);
}

void Text::drawUi(Painter& painter, RenderSystem& rs) {
  if (!painter.gfx()) return;
  QuadFrame f;
  Vec2 c[4];
  const Color col = effectiveColor();
  TexturePtr tex = renderedText(*this, col.a, rs, f, c);
  if (!tex) return;
  const int a = static_cast<int>(alignment);
  const int col3 = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
  float tw = float(tex->width()), th = float(tex->height());
  // Offsets of the text's centre from corner 0. In a 200x50 box, an 80x20 text aligned upper right
  // gets (160, 40). The texture keeps its own pixel size.
  float ox = col3 == 0 ? tw / 2 : col3 == 1 ? f.size.x / 2 : f.size.x - tw / 2;
  float oy = row == 0 ? f.size.y - th / 2 : row == 1 ? f.size.y / 2 : th / 2;
  Vec2 center = c[0] + f.ux * ox + f.uy * oy;
  painter.texture(*tex, center, {tw, th}, f.angle, false, false, col);
}

// ---- Controls ----------------------------------------------------------------

void Selectable::applyTint() {
  Graphic* g = targetGraphic.get();
  if (!g) g = gameObject().getComponent<Graphic>();
  if (!g) return;
  // Disabled outranks pressed, so a control disabled while held down shows as disabled.
  g->stateTint = !isInteractable() ? disabledColor : pressed_ ? pressedColor : normalColor;
}

void Button::click() {
  if (!isInteractable()) return;
  onClick.invoke(engine());
}

void Button::pointerDown(Vec2) {
  if (isInteractable()) onPointerDown.invoke(engine());
}

void Toggle::setIsOn(bool on) {
  if (on == isOn) return;
  // Stored before the event, so a listener reads the new state, and one that sets the same state
  // again ends at the check above.
  isOn = on;
  onValueChanged.invoke(engine(), on);
}
void Toggle::pointerClick(Vec2) {
  if (isInteractable()) setIsOn(!isOn);
}
// Compares on each update, so the graphic follows isOn even when it was changed without setIsOn.
void Toggle::update() {
  if (Graphic* g = graphic.get(); g && g->enabled() != isOn) g->setEnabled(isOn);
}
void Toggle::drawWidget(Painter& painter, RenderSystem&) {
  if (graphic || !painter.gfx()) return;
  Vec2 c[4];
  cornersOf(gameObject(), c);
  QuadFrame f = frameOf(c);
  // A square at the left end: a 300x40 toggle gets a 40x40 box centred 20 pixels in, with a check
  // 24 pixels wide.
  float side = std::min(f.size.x, f.size.y);
  Vec2 center = c[0] + f.ux * (side / 2) + f.uy * (f.size.y / 2);
  Color tint = isInteractable() ? Color{1, 1, 1, 1} : disabledColor;
  painter.fillQuad(center, {side, side}, f.angle, {boxColor.r * tint.r, boxColor.g * tint.g, boxColor.b * tint.b, boxColor.a * tint.a});
  if (isOn) painter.fillQuad(center, {side * 0.6f, side * 0.6f}, f.angle, checkColor);
}

float Slider::clampValue(float v) const {
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  // NaN is unequal even to itself, so setValue would report a change every time if it were let
  // through.
  if (std::isnan(v)) v = lo;
  v = clampf(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

void Slider::setValue(float v) {
  v = clampValue(v);
  // Compared after clamping and rounding: with whole numbers, moving from 3 to 3.4 stays 3 and
  // raises no event.
  if (v == value_) return;
  value_ = v;
  onValueChanged.invoke(engine(), v);
}

void Slider::setValueWithoutNotify(float v) { value_ = clampValue(v); }

float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0;
  // Reversed limits work as the signs cancel: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
  // The value is clamped again because the limits may have changed since it was stored.
  return clampf((clampValue(value_) - minValue) / (maxValue - minValue), 0, 1);
}

void Slider::pointerDrag(Vec2 screen) {
  if (!isInteractable()) return;
  Vec2 c[4];
  cornersOf(gameObject(), c);
  Vec2 axis = c[1] - c[0];
  float len2 = axis.dot(axis);
  if (len2 <= 0) return;
  // Projects the pointer on the lower edge, so a turned slider works too: with the edge from x =
  // 100 to 300, a pointer at 250 gives 0.75.
  float t = clampf((screen - c[0]).dot(axis) / len2, 0, 1);
  setValue(minValue + t * (maxValue - minValue));
}

void Slider::drawWidget(Painter& painter, RenderSystem&) {
  if (!painter.gfx()) return;
  Vec2 c[4];
  cornersOf(gameObject(), c);
  QuadFrame f = frameOf(c);
  float h = f.size.y;
  float t = normalizedValue();
  Color tint = isInteractable() ? Color{1, 1, 1, 1} : disabledColor;
  auto tinted = [&](Color k) { return Color{k.r * tint.r, k.g * tint.g, k.b * tint.b, k.a * tint.a}; };
  Vec2 mid = c[0] + f.uy * (h / 2);
  // Keeps the handle's centre half a height from either end: on a 200x20 slider it travels from 10
  // to 190, and the fill ends at that centre.
  float inset = h / 2;
  float usable = std::max(0.0f, f.size.x - 2 * inset);
  painter.fillQuad(mid + f.ux * (f.size.x / 2), {f.size.x, h * 0.45f}, f.angle, tinted(backgroundColor));
  if (t > 0) painter.fillQuad(mid + f.ux * ((inset + usable * t) / 2), {inset + usable * t, h * 0.45f}, f.angle, tinted(fillColor));
  painter.fillCircle(mid + f.ux * (inset + usable * t), h * 0.5f, tinted(handleColor));
}

std::size_t utf8Length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

void InputField::activateInputField() {
  if (!isInteractable()) return;
  focused_ = true;
}

void InputField::deactivateInputField() {
  if (!focused_) return;
  // Cleared before the event, so a listener that deactivates the field again does not raise it
  // twice.
  focused_ = false;
  onEndEdit.invoke(engine(), text);
}

void InputField::onDisable() {
  Selectable::onDisable();
  if (focused_) deactivateInputField();
}

void InputField::appendText(const std::string& utf8) {
  if (!focused_) return;
  std::string before = text;
  std::size_t count = utf8Length(text);
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char ch = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length: 0xC3 means 2. Bytes that can lead nothing count as
    // 1 and are dropped by the check on single bytes.
    std::size_t len = ch < 0x80 ? 1 : (ch >> 5) == 0x6 ? 2 : (ch >> 4) == 0xE ? 3 : (ch >> 3) == 0x1E ? 4 : 1;
    if (i + len > utf8.size()) break;  // a cut-off sequence is dropped
    if (len == 1 && (ch < 0x20 || ch == 0x7F || ch >= 0x80)) {
      ++i;  // control bytes and stray continuation bytes never reach the text
      continue;
    }
    bool valid = true;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) valid = false;
    if (!valid) {
      // Only the lead byte is skipped, so a good character after it survives: C3 41 still yields
      // "A".
      ++i;
      continue;
    }
    // Counts characters, not bytes; a limit of 0 or less means none. The rest of the input is
    // dropped.
    if (characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit)) break;
    text.append(utf8, i, len);
    ++count;
    i += len;
  }
  if (text != before) onValueChanged.invoke(engine(), text);
}

void InputField::backspace() {
  if (!focused_ || text.empty()) return;
  // Steps back over continuation bytes to the lead byte, so a whole character goes: 61 C3 A9
  // becomes 61.
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
  onValueChanged.invoke(engine(), text);
}

void InputField::refreshDisplay(double) {
  if (Text* t = textComponent.get()) {
    // The cursor bar is added to the displayed copy only and never enters the field's own text.
    std::string shown = focused_ ? text + "|" : text;
    if (t->text != shown) t->text = shown;
  }
  if (Graphic* p = placeholder.get()) {
    bool show = text.empty() && !focused_;
    if (p->enabled() != show) p->setEnabled(show);
  }
}

}  // namespace wompel
