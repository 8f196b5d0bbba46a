/*
 * Runs the UI's share of a frame: canvases are laid out, the mouse or one finger becomes press,
 * drag and click on a control, keys go to the field being edited, and the canvases are painted.
 * Hit tests and drawing use the same canvas order and tree walk, so what is painted last is hit
 * first. The pressed, selected and focused controls are kept between frames and dropped when the
 * scene unloads. beginDraw comes before draw, which takes the covering graphic it found.
 */
#include "platform/present/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/present/Painter.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/device/Device.h"

namespace wompel {

namespace {
// Depth-first over an active UI tree, parents before children (draw order).
template <class F>
void walk(GameObject& o, F&& f) {
  // An inactive object cuts off its whole subtree, so children need no check of their own by the
  // caller.
  if (!o.activeInHierarchy()) return;
  f(o);
  for (int i = 0; i < o.childCount(); ++i) walk(*o.child(i), f);
}

// Climbs from the hit object to the nearest enabled control, so a hit on a button's label finds
// the button. Interactable is not asked here: a greyed-out control is still returned and does not
// let the press through to a control further up. The search passes nested canvases and ends at the
// root canvas, after trying that object's own controls.
Selectable* selectableFor(GameObject* o) {
  for (; o; o = o->parent()) {
    for (Selectable* s : o->getComponents<Selectable>())
      if (s->isActiveAndEnabled()) return s;
    if (o->getComponent<Canvas>()) {
      if (o->getComponent<Canvas>()->isRootCanvas()) return nullptr;
    }
  }
  return nullptr;
}
}  // namespace

void UiSystem::addCanvas(Canvas* c) {
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}
void UiSystem::removeCanvas(Canvas* c) { std::erase(canvases_, c); }

std::vector<Canvas*> UiSystem::canvases() const {
  std::vector<Canvas*> out;
  for (Canvas* c : canvases_)
    if (c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  // Stable, so canvases with equal sortOrder keep the order they were added in, and drawing and
  // hit tests agree on which is on top.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return out;
}

void UiSystem::layoutAll() {
  for (Canvas* c : canvases()) {
    // The canvas is placed before its tree is walked, and parents come before children, so a rect
    // is synced after the ones it hangs from.
    c->layout();
    walk(c->gameObject(), [](GameObject& o) {
      if (auto* rt = o.getComponent<RectTransform>()) rt->sync();
    });
  }
}

GameObject* UiSystem::raycast(Vec2 screen) {
  std::vector<Canvas*> list = canvases();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    GameObject* hit = nullptr;
    // The last hit in draw order is the one on top. Controls that draw
    // themselves (slider, toggle) take hits without a graphic.
    walk((*it)->gameObject(), [&](GameObject& o) {
      bool target = false;
      for (Graphic* g : o.getComponents<Graphic>())
        if (g->raycastTarget && g->isActiveAndEnabled()) target = true;
      for (Selectable* s : o.getComponents<Selectable>())
        if (s->isActiveAndEnabled()) target = true;
      // No early exit: a later hit replaces an earlier one, since children and later siblings are
      // drawn over it.
      if (target && uiContains(o, screen)) hit = &o;
    });
    if (hit) return hit;
  }
  return nullptr;
}

void UiSystem::setSelected(GameObject* object) {
  GameObject* old = selected_.get();
  if (old == object) return;
  // Stored before the old controls are told, so a deselected() handler that asks for or changes
  // the selection already sees the new one.
  selected_ = object;
  if (old)
    for (Selectable* s : old->getComponents<Selectable>()) s->deselected();
}

void UiSystem::beginFrame(Engine& engine) {
  layoutAll();
  handlePointer(engine);
}

// After every source (a scripted one may come after this system): the keys.
void UiSystem::afterInput(Engine& engine) {
  // Read before the keys are handled: the Return or Escape that ends an edit still counts as
  // editing for the focus step of this frame.
  const bool editing = keyboardVisible();
  if (InputField* f = focused_.get(); f && f->isFocused()) {
    Input& in = engine.input();
    if (in.getKeyDown(Key::Backspace)) f->backspace();
    if (in.getKeyDown(Key::Return) || in.getKeyDown(Key::Escape)) f->deactivateInputField();
  }
  focus_.step(engine, *this, editing);
}

void UiSystem::beginEdit(InputField& field) {
  if (!field.isInteractable()) return;
  if (InputField* old = focused_.get(); old && old != &field) old->deactivateInputField();
  focused_ = &field;
  field.activateInputField();
}

void UiSystem::endEdit() {
  if (InputField* f = focused_.get()) f->deactivateInputField();
  focused_.reset();
}

Selectable* UiSystem::controlAt(Vec2 screen) {
  GameObject* hit = raycast(screen);
  return hit ? selectableFor(hit) : nullptr;
}

void UiSystem::handlePointer(Engine& engine) {
  Input& in = engine.input();
  consumed_ = false;
  bool down = in.getMouseButtonDown(0), up = in.getMouseButtonUp(0), held = in.getMouseButton(0);
  Vec2 pos = in.mousePosition();
  bool any = down || up || held;
  if (!any) {
    // Touch without mouse emulation: the first finger is the pointer.
    for (const Touch& t : in.touches()) {
      // Once a finger has begun a press, the others are ignored until it is released.
      if (pressedFinger_ >= 0 && t.fingerId != pressedFinger_) continue;
      pos = t.position;
      down = t.phase == TouchPhase::Began;
      up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
      held = !up;
      if (down) pressedFinger_ = t.fingerId;
      any = true;
      break;
    }
  }
  // A source that runs after this system still reaches the UI, one frame late.
  if (!down && held && !lastHeld_) down = true;
  // Edges are rebuilt from the held state of the last frame, so a press whose finger vanishes
  // without an Ended phase is still released.
  if (!up && !held && lastHeld_) up = true;
  lastHeld_ = held;

  GameObject* over = any || pos.x != 0 || pos.y != 0 ? raycast(pos) : nullptr;
  pointerOverUi_ = over != nullptr;

  if (down) {
    Selectable* s = over ? selectableFor(over) : nullptr;
    if (over) {
      in.consumePress();
      consumed_ = true;
    }
    // A press anywhere but on the edited field ends the edit; a press on the field itself keeps
    // it.
    if (InputField* f = focused_.get(); f && f != s) {
      f->deactivateInputField();
      focused_.reset();
    }
    if (s) {
      pressed_ = s;
      setSelected(&s->gameObject());
      if (s->isInteractable()) {
        s->setPressed(true);
        s->pointerDown(pos);
      }
    } else {
      setSelected(nullptr);
    }
    lastPointer_ = pos;
  } else if (held) {
    // Drags go to the control that was pressed, even when the pointer has left it, so a slider
    // keeps following.
    if (Selectable* s = pressed_.get(); s && !(pos == lastPointer_) && s->isInteractable()) s->pointerDrag(pos);
    lastPointer_ = pos;
  }
  // Not an else branch: a press and release reported in the same frame run both parts and still
  // make a click.
  if (up) {
    pressedFinger_ = -1;
    if (Selectable* s = pressed_.get()) {
      s->setPressed(false);
      Selectable* still = over ? selectableFor(over) : nullptr;
      // A click needs the release over the pressed control; released elsewhere, the control just
      // loses its pressed look.
      if (still == s && s->isInteractable()) {
        if (auto* f = dynamic_cast<InputField*>(s)) focused_ = f;
        s->pointerClick(pos);
      }
    }
    pressed_.reset();
  }
}

void UiSystem::typeText(const std::string& utf8) {
  InputField* f = focused_.get();
  if (!f || !f->isFocused()) return;
  if (utf8 == "\b") f->backspace();
  else f->appendText(utf8);
}

bool UiSystem::keyboardVisible() const {
  InputField* f = focused_.get();
  // The reference alone is not enough, as Return ends the edit but leaves focused_ set.
  return f && f->isFocused() && f->isActiveAndEnabled();
}

void UiSystem::afterLateUpdate(Engine& engine) {
  double now = engine.time().unscaledTime();
  for (Canvas* c : canvases())
    walk(c->gameObject(), [now](GameObject& o) {
      for (InputField* f : o.getComponents<InputField>()) f->refreshDisplay(now);
    });
  if (auto* d = engine.system<Device>()) d->setOnScreenKeyboardVisible(keyboardVisible());
}

// References are dropped without deselected() or onEndEdit. With lastHeld_ cleared, a button still
// held afterwards counts as a new press.
void UiSystem::onSceneUnloading(Engine&) {
  focus_.reset();
  pressed_.reset();
  focused_.reset();
  selected_.reset();
  lastHeld_ = false;
}

Graphic* UiSystem::beginDraw(Painter& painter, RenderSystem& rs) {
  layoutAll();
  Graphic* cover = nullptr;
  const Vec2 size = rs.screenSize();
  const Rect screen{0, 0, size.x, size.y};
  for (Canvas* c : canvases()) {
    walk(c->gameObject(), [&](GameObject& o) {
      // The last covering graphic in draw order wins, as it hides the earlier ones too.
      for (Graphic* g : o.getComponents<Graphic>())
        if (g->isActiveAndEnabled() && g->hidesScreen(painter, rs, screen)) cover = g;
    });
  }
  cover_ = cover;
  return cover;
}

void UiSystem::prefetchHidden(RenderSystem& rs) {
  // Every object below an inactive one, however deep; active ones are drawn anyway.
  auto visit = [&](auto&& self, GameObject& o) -> void {
    // Tests enabled() alone, because isActiveAndEnabled() is false for everything under an
    // inactive object.
    if (!o.activeInHierarchy())
      for (Graphic* g : o.getComponents<Graphic>())
        if (g->enabled()) g->prefetch(rs);
    for (int i = 0; i < o.childCount(); ++i) self(self, *o.child(i));
  };
  for (Canvas* c : canvases()) visit(visit, c->gameObject());
}

// The root may itself be switched off; only its descendants are tested, by their own flag, since
// activeInHierarchy() would be false for all of them under an inactive root.
void UiSystem::prepare(GameObject& root, RenderSystem& rs) {
  auto visit = [&](auto&& self, GameObject& o) -> void {
    for (Graphic* g : o.getComponents<Graphic>())
      if (g->enabled()) g->prepare(rs);
    for (int i = 0; i < o.childCount(); ++i)
      if (o.child(i)->activeSelf()) self(self, *o.child(i));  // what stays off is not made
  };
  visit(visit, root);
}

void UiSystem::draw(Painter& painter, RenderSystem& rs, const Graphic* cover) {
  for (Canvas* c : canvases()) {
    walk(c->gameObject(), [&](GameObject& o) {
      // Tints are set before this object's graphics and its children are drawn, so a pressed look
      // shows in the same frame.
      for (Selectable* s : o.getComponents<Selectable>())
        if (s->enabled()) s->applyTint();
      for (Graphic* g : o.getComponents<Graphic>()) {
        // Painting becomes visible from the cover onwards; what was walked before it lies beneath.
        if (g == cover) painter.setHidden(false);
        if (g->isActiveAndEnabled()) g->drawUi(painter, rs);
      }
      // Widgets go over the object's own graphics but under its children, which are walked later.
      for (Selectable* s : o.getComponents<Selectable>())
        if (s->isActiveAndEnabled()) s->drawWidget(painter, rs);
    });
    focus_.drawFrame(*c, painter, rs);
  }
  // The device keeps the toast; it is drawn above every canvas.
  auto* device = engine_.system<Device>();
  if (device && device->currentToast() && !device->currentToast()->text.empty() && painter.gfx()) {
    const std::string& toast = device->currentToast()->text;
    Vec2 screen = rs.screenSize();
    // Text height follows the screen: 1080 pixels give 38, and small screens stop at 12.
    int px = std::max(12, static_cast<int>(screen.y / 28));
    int wrap = static_cast<int>(screen.x * 0.8f);
    if (TexturePtr tex = rs.text().render(*painter.gfx(), toast, px, false, wrap, TextAlign::Center)) {
      Vec2 size{float(tex->width()), float(tex->height())};
      // Half the height is added so the text's bottom edge stays at a tenth of the screen and
      // longer toasts grow upwards: at 1080 pixels, the edge is at 108.
      Vec2 center{screen.x / 2, screen.y * 0.1f + size.y / 2};
      // A wrapped texture is as wide as the wrap; the box fits the widest line.
      float boxWidth = std::min(size.x, rs.text().measure(toast, px, false).x);
      painter.fillQuad(center, Vec2{boxWidth, size.y} + Vec2{px * 1.2f, px * 0.7f}, 0, {0.1f, 0.1f, 0.1f, 0.8f});
      painter.texture(*tex, center, size, 0, false, false, {1, 1, 1, 1});
    }
  }
}

}  // namespace wompel
