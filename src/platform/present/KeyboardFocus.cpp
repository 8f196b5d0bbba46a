#include "platform/present/KeyboardFocus.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/present/Painter.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"

namespace wompel {

namespace {

bool takesFocus(const Selectable& s) {
  if (!s.focusable || !s.isInteractable()) return false;
  return dynamic_cast<const Button*>(&s) || dynamic_cast<const Toggle*>(&s) || dynamic_cast<const InputField*>(&s);
}

bool isInside(const GameObject& o, const GameObject& ancestor) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

void collect(GameObject& o, const FocusGroup& group, std::vector<Selectable*>& out) {
  if (!o.activeInHierarchy()) return;
  // A group inside the group keeps its controls to itself.
  if (auto* inner = o.getComponent<FocusGroup>(); inner && inner != &group && inner->isActiveAndEnabled()) return;
  for (Selectable* s : o.getComponents<Selectable>())
    if (takesFocus(*s)) {
      // A control inside another one (a padlock cover over its tile) is not
      // visited on its own: the press on the outer one reaches it, as a tap would.
      const bool nested = std::any_of(out.begin(), out.end(), [&](Selectable* outer) {
        return &outer->gameObject() != &o && isInside(o, outer->gameObject());
      });
      if (!nested) out.push_back(s);
      break;
    }
  for (int i = 0; i < o.childCount(); ++i) collect(*o.child(i), group, out);
}

void findGroups(GameObject& o, FocusGroup*& last) {
  if (!o.activeInHierarchy()) return;
  if (auto* g = o.getComponent<FocusGroup>(); g && g->isActiveAndEnabled()) last = g;
  for (int i = 0; i < o.childCount(); ++i) findGroups(*o.child(i), last);
}

const Canvas* rootCanvasOf(const GameObject& o) {
  const Canvas* found = nullptr;
  for (const GameObject* p = &o; p; p = p->parent())
    if (const auto* c = p->getComponent<Canvas>()) found = c;
  return found;
}

Vec2 centerOf(const GameObject& o) {
  Vec2 c[4];
  uiCorners(o, c);
  return (c[0] + c[2]) * 0.5f;
}

bool pointerPressed(const Input& in) {
  if (in.getMouseButtonDown(0)) return true;
  for (const Touch& t : in.touches())
    if (t.phase == TouchPhase::Began) return true;
  return false;
}

}  // namespace

void FocusGroup::fields(FieldList<FocusGroup>& f) {
  f.add("backButtons", &FocusGroup::backButtons)
      .add("defaultButton", &FocusGroup::defaultButton)
      .add("arrowsMove", &FocusGroup::arrowsMove);
}

std::vector<Selectable*> KeyboardFocus::controls(FocusGroup& group) {
  std::vector<Selectable*> out;
  collect(group.gameObject(), group, out);
  // What lies off the screen (a map marker out of view) is no stop: the frame would not show.
  if (const Canvas* canvas = rootCanvasOf(group.gameObject())) {
    std::erase_if(out, [&](Selectable* s) { return !uiContains(canvas->gameObject(), centerOf(s->gameObject())); });
  }
  return out;
}

void KeyboardFocus::reset() {
  front_.reset();
  focused_.reset();
}

void KeyboardFocus::step(Engine& engine, UiSystem& ui, bool wasEditing) {
  Input& in = engine.input();
  if (pointerPressed(in)) {
    keyboardUsed_ = startedHere_ = false;
    focused_.reset();
  }
  FocusGroup* group = nullptr;
  for (Canvas* c : ui.canvases()) findGroups(c->gameObject(), group);
  if (group != front_.get()) {
    front_ = group;
    focused_.reset();
    // A screen with a default button starts framed on it; the others wait for Tab.
    startedHere_ = group && keyboardUsed_ && group->defaultButton;
  }
  // Escape counts as keyboard use even where the screen's own code takes it
  // (it opens the race's pause menu, which then starts framed).
  for (Key k : {Key::Escape, Key::Tab, Key::Return})
    if (in.getKeyDown(k)) keyboardUsed_ = true;
  if (!group) return;
  // Where the frame was put for the player, the default button takes it as
  // soon as it can be pressed (Start comes alive a frame after the name).
  if (Button* start = group->defaultButton.get(); startedHere_ && start && takesFocus(*start))
    focused_ = static_cast<Selectable*>(start);
  if (Selectable* f = focused_.get(); f && (!takesFocus(*f) || !isInside(f->gameObject(), group->gameObject())))
    focused_.reset();

  auto use = [&](Key k) {
    if (!in.getKeyDown(k)) return false;
    in.consumeKey(k);
    keyboardUsed_ = true;
    return true;
  };
  if (in.getKeyDown(Key::Escape)) {
    for (const Ref<Button>& back : group->backButtons) {
      if (Button* b = back.get(); b && b->gameObject().activeInHierarchy() && press(ui, *b)) {
        use(Key::Escape);
        return;
      }
    }
  }
  int moveBy = 0;
  if (use(Key::Tab)) {
    ui.endEdit();
    moveBy = +1;
  }
  if (group->arrowsMove && !wasEditing) {
    if (use(Key::Right) || use(Key::Down)) moveBy = +1;
    if (use(Key::Left) || use(Key::Up)) moveBy = -1;
  }
  if (moveBy != 0) {
    move(*group, moveBy);
    startedHere_ = false;
  }
  const bool enter = in.getKeyDown(Key::Return), space = !wasEditing && in.getKeyDown(Key::Space);
  if (!enter && !space) return;
  Selectable* target = focused_.get();
  // Enter in a text field ends the edit and confirms: the default button, not the field again.
  if (!target || (wasEditing && dynamic_cast<InputField*>(target))) target = group->defaultButton.get();
  if (!target || !takesFocus(*target) || !press(ui, *target)) return;
  if (enter) use(Key::Return);
  if (space) use(Key::Space);
}

void KeyboardFocus::move(FocusGroup& group, int step) {
  const std::vector<Selectable*> list = controls(group);
  if (list.empty()) {
    focused_.reset();
    return;
  }
  const int n = static_cast<int>(list.size());
  auto at = std::find(list.begin(), list.end(), focused_.get());
  int index = at == list.end() ? (step > 0 ? -1 : 0) : static_cast<int>(at - list.begin());
  index = ((index + step) % n + n) % n;
  focused_ = list[static_cast<size_t>(index)];
}

bool KeyboardFocus::press(UiSystem& ui, Selectable& control) {
  // What a tap on its middle would reach: the control or something drawn over
  // it inside it (a cover); anything else on top (a blocker, the loading
  // overlay) takes the press away.
  const Vec2 at = centerOf(control.gameObject());
  Selectable* hit = ui.controlAt(at);
  if (!hit || !isInside(hit->gameObject(), control.gameObject()) || !hit->isInteractable()) return false;
  ui.setSelected(&hit->gameObject());
  if (auto* field = dynamic_cast<InputField*>(hit)) ui.beginEdit(*field);
  else hit->pointerClick(at);
  return true;
}

void focusFrameCorners(const Selectable& control, Vec2 out[4]) {
  uiCorners(control.gameObject(), out);
  const Vec2 ex = out[1] - out[0], ey = out[3] - out[0];
  const float w = ex.length(), h = ey.length();
  if (w <= 0 || h <= 0) return;
  const float margin = std::clamp(std::min(w, h) * 0.05f, 3.0f, 12.0f);
  const Vec2 ux = ex / w * margin, uy = ey / h * margin;
  out[0] = out[0] - ux - uy;
  out[1] = out[1] + ux - uy;
  out[2] = out[2] + ux + uy;
  out[3] = out[3] - ux + uy;
}

void KeyboardFocus::drawFrame(const Canvas& canvas, Painter& painter, RenderSystem& rs) const {
  const Selectable* f = focused_.get();
  if (!f || !painter.gfx() || !f->gameObject().activeInHierarchy() || rootCanvasOf(f->gameObject()) != &canvas) return;
  Vec2 c[4];
  focusFrameCorners(*f, c);
  const Vec2 ex = c[1] - c[0], ey = c[3] - c[0];
  const Vec2 size{ex.length(), ey.length()};
  if (size.x < 1 || size.y < 1) return;
  const Vec2 center = (c[0] + c[2]) * 0.5f;
  const float angle = std::atan2(ex.y, ex.x) * 57.29578f;
  if (TexturePtr tex = rs.sprites().texture(*painter.gfx(), kFrameSprite, size)) {
    painter.texture(*tex, center, size, angle, false, false, {1, 1, 1, 1});
  } else {
    painter.stroke({c[0], c[1], c[2], c[3]}, true, 5, {1, 0.82f, 0.25f, 1});
  }
}

}  // namespace wompel
