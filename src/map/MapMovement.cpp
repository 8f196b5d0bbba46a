/*
 * Pans the map by touch, mouse drag and arrow keys. Each input becomes a delta in canvas units and
 * goes through moveBy(), which asks mapStillInBounds() first and then clamps the target into fixed
 * ranges. Positions are converted between screen pixels and canvas units through the outermost
 * canvas. The LevelLoader found in start() supplies the zoom factor and the zoom-out state;
 * without it, panning works with a factor of 1.
 */
#include "map/MapMovement.h"

#include <algorithm>

#include "map/LevelLoader.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"

namespace wompel {

namespace {
Canvas* rootCanvasOf(const GameObject& o) {
  Canvas* found = nullptr;
  // Keeps overwriting the result on the way up, so the outermost enabled canvas wins; the object's
  // own canvas is not looked at.
  for (GameObject* p = o.parent(); p; p = p->parent())
    if (Canvas* c = p->getComponent<Canvas>(); c && c->enabled()) found = c;
  return found;
}

// Screen pixels <-> canvas units from the canvas's bottom-left corner.
struct CanvasSpace {
  Vec2 origin{0, 0};  // screen pixels of the canvas's bottom-left corner
  float scale = 1;    // pixels per canvas unit
  Vec2 fromScreen(Vec2 s) const { return (s - origin) / scale; }
  Vec2 toScreen(Vec2 c) const { return origin + c * scale; }
};

CanvasSpace canvasSpaceOf(Engine& engine, const GameObject& o) {
  CanvasSpace cs;
  if (Canvas* c = rootCanvasOf(o)) {
    c->layout();
    // The lower limit keeps fromScreen() from dividing by zero.
    cs.scale = std::max(1e-6f, c->scaleFactor());
    // The canvas position is its centre: at (640, 360) with size 1024 x 576 and scale 1.25, half
    // the size is (640, 360) pixels and the origin (0, 0).
    cs.origin = c->transform().position().xy() - c->size() * (cs.scale / 2);
  } else {
    (void)engine;
  }
  return cs;
}
}  // namespace

void MapMovement::registerMethods(UiMethods& m) { m.add("setIsOnPanel", &MapMovement::setIsOnPanel); }

void MapMovement::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
}

void MapMovement::start() {
  targetSize = {1024, 576};
  if (GameObject* o = engine().find(LevelLoader::kObjectName)) ll = o->getComponent<LevelLoader>();
  if (!ll) engine().log().warn("MapMovement: no LevelLoader on \"" + std::string(LevelLoader::kObjectName) + "\"");
  myRect = gameObject().getComponent<RectTransform>();
  normalScale = transform().localScale() * 0.7f;
}

Vec2 MapMovement::mapPosition() const {
  return canvasSpaceOf(engine(), gameObject()).fromScreen(transform().position().xy());
}

void MapMovement::setMapPosition(Vec2 p) {
  Vec2 s = canvasSpaceOf(engine(), gameObject()).toScreen(p);
  Vec3 cur = transform().position();
  transform().setPosition({s.x, s.y, cur.z});
}

bool MapMovement::panningAllowed() const {
  const float factor = ll ? ll->zoomingFactor : 1;
  // With a starting scale of 1 the threshold is 0.7 at factor 1, and 1.05 at factor 1.5.
  return transform().localScale().x > normalScale.x * factor;
}

Vec2 MapMovement::toReference(Vec2 d) const {
  Vec2 screen = screenSizeOf(engine());
  // On a screen 2048 pixels wide, a drag of 100 pixels becomes 50 units; the lower limit of 1
  // avoids a division by zero.
  return {targetSize.x * d.x / std::max(1.0f, screen.x), targetSize.y * d.y / std::max(1.0f, screen.y)};
}

bool MapMovement::mapStillInBounds(float deltaX, float deltaY) {
  if (RectTransform* r = myRect.get()) {
    Vec2 c[4];  // bottom left, bottom right, top right, top left
    r->worldCorners(c);
    CanvasSpace cs = canvasSpaceOf(engine(), gameObject());
    corners[0] = cs.fromScreen(c[0]);
    corners[1] = cs.fromScreen(c[3]);
    corners[2] = cs.fromScreen(c[2]);
    corners[3] = cs.fromScreen(c[1]);
  }
  // While the map zooms out the edges are not checked, though the corners above are still
  // refreshed.
  if (ll && ll->zoomOut) return true;
  return corners[0].x + deltaX < 0 && corners[0].y + deltaY < 0 && corners[2].x + deltaX > kViewTopRight.x &&
         corners[2].y + deltaY > kViewTopRight.y;
}

// Moves the map by `delta` (clamped into the ranges), `fraction` of the way.
bool MapMovement::moveBy(Vec2 delta, float fraction) {
  // A step that would bring an edge into view is refused whole, not shortened, and judged by the
  // full delta even when `fraction` moves only part of it.
  if (!mapStillInBounds(delta.x, delta.y)) return false;
  Vec2 p = mapPosition();
  Vec2 target{std::clamp(p.x + delta.x, kMinX, kMaxX), std::clamp(p.y + delta.y, kMinY, kMaxY)};
  setMapPosition(p + (target - p) * fraction);
  return true;
}

void MapMovement::update() {
  if (isOnPanel) return;
  if (!panningAllowed()) return;
  Input& in = engine().input();
  if (in.touchCount() >= 2) {
    touchDeltaPosition = {0, 0};
    return;
  }
  if (in.touchCount() == 1) {
    Touch t = in.getTouch(0);
    if (t.phase == TouchPhase::Moved) {
      touchDeltaPosition = toReference(t.deltaPosition);
      moveBy(touchDeltaPosition, moveSpeed);
    }
  }
  // A tap presses and releases within one frame: the drag ends unless the
  // button is held again at the frame's end (a release, then a new press).
  if (in.getMouseButtonDown(0)) lastMousePointVector = in.mousePosition();
  if (in.getMouseButtonUp(0) && !in.getMouseButton(0)) lastMousePointVector = {0, 0};
  // (0, 0) stands for no drag in progress.
  if (!(lastMousePointVector == Vec2{0, 0})) {
    Vec2 d = toReference(in.mousePosition() - lastMousePointVector);
    // After a refused step the old point stays, so the next delta is still measured from there.
    if (moveBy(d, 1)) lastMousePointVector = in.mousePosition();
  }
  keyboardPan();
}

// Arrow keys look around like a drag: the map moves against the arrow.
void MapMovement::keyboardPan() {
  Input& in = engine().input();
  Vec2 dir{0, 0};
  if (in.getKey(Key::Left)) dir.x += 1;
  if (in.getKey(Key::Right)) dir.x -= 1;
  if (in.getKey(Key::Up)) dir.y -= 1;
  if (in.getKey(Key::Down)) dir.y += 1;
  // Opposite arrows cancel out and end here too.
  if (dir == Vec2{0, 0}) return;
  moveBy(dir * (kKeyPanSpeed * engine().time().deltaTime()), 1);
}

}  // namespace wompel
