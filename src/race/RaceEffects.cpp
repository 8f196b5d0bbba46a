/*
 * Draws short-lived race effects: dust and star puffs in the world, rising point labels on a
 * canvas of their own, and a camera shake. The calls that start an effect only create objects or
 * set the remaining time; update then moves, fades and finally destroys them frame by frame. Puffs
 * and labels are listed by references that can go empty, so update skips such entries and then
 * drops them. The shake remembers which camera it moved, so that the picture offset can be put
 * back.
 */
#include "race/RaceEffects.h"

#include <algorithm>
#include <cmath>

#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/Layers.h"
#include "platform/present/Camera.h"
#include "platform/present/Renderers.h"
#include "platform/present/Ui.h"
#include "race/ScreenPlacement.h"

namespace wompel {

namespace {
// In front of the track and its pickups, just behind the car (its parts sort from 10).
constexpr int kDustOrder = 9;
constexpr int kSparkOrder = 16;
const Color kDust{0.78f, 0.66f, 0.50f, 1};
const Color kSpark{1.0f, 0.86f, 0.30f, 1};
const Color kPopupText{1.0f, 0.84f, 0.22f, 1};
const Color kPopupShadow{0.29f, 0.17f, 0.08f, 1};

// A five-pointed star around the origin.
std::vector<Vec2> starPoints(float outer) {
  std::vector<Vec2> p;
  // Ten corners 36 degrees apart, starting at the top and alternating between tip and notch: an
  // outer radius of 1 puts the notches at 0.45.
  for (int i = 0; i < 10; ++i) {
    const float a = 3.14159265f / 2 + static_cast<float>(i) * 3.14159265f / 5;
    const float r = (i % 2 == 0) ? outer : outer * 0.45f;
    p.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return p;
}
}  // namespace

RaceEffects* RaceEffects::find(Engine& engine) {
  GameObject* hub = engine.findWithTag(gametags::kIngameManager);
  return hub ? hub->getComponent<RaceEffects>() : nullptr;
}

// Steps the generator and maps the upper bits of its 32-bit state to the range from -1 up to, but
// not including, 1: a shifted value of 0 gives -1, 2^23 gives 0.
float RaceEffects::nextUnit() {
  wobble_ = wobble_ * 1664525u + 1013904223u;
  return static_cast<float>(wobble_ >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

void RaceEffects::addPuff(Vec2 at, Vec2 velocity, float radius, float life, Color color, int order, bool star) {
  GameObject* o = engine().createObject(star ? "Spark" : "Dust");
  o->transform().setPosition({at.x, at.y, 0});
  auto* shape = o->addComponent<ShapeRenderer>();
  if (star) {
    shape->shape = ShapeKind::Polygon;
    shape->points = starPoints(radius);
  } else {
    shape->shape = ShapeKind::Circle;
    shape->radius = radius;
  }
  shape->color = color;
  shape->sortingOrder = order;
  Puff p;
  p.object = o;
  p.velocity = velocity;
  p.life = life;
  p.radius = radius;
  p.alpha = color.a;
  // Change in size over a lifetime: stars shrink to 0.4 of their size, dust swells to 1.9.
  p.grow = star ? -0.6f : 0.9f;
  puffs_.push_back(p);
}

void RaceEffects::dust(Vec2 ground) {
  // Two small clouds rolling off to both sides and a lazy one rising behind.
  const struct {
    float dx, vx, vy, r;
  } puffs[] = {{-0.45f, -1.6f, 0.5f, 0.22f}, {-0.15f, -0.9f, 0.8f, 0.28f}, {0.2f, 0.9f, 0.7f, 0.24f},
               {0.5f, 1.5f, 0.4f, 0.18f},    {-0.7f, -0.4f, 1.1f, 0.3f}};
  for (const auto& p : puffs)
    addPuff({ground.x + p.dx, ground.y + 0.1f}, {p.vx, p.vy}, p.r * 1.3f, 0.6f, {kDust.r, kDust.g, kDust.b, 0.85f},
            kDustOrder, false);
}

void RaceEffects::spark(Vec2 at) {
  addPuff(at, {0, 0.4f}, 0.45f, 0.35f, kSpark, kSparkOrder, true);
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * 3.14159265f / 3 + 0.3f;
    addPuff(at, {2.4f * std::cos(a), 2.4f * std::sin(a)}, 0.12f, 0.3f, kSpark, kSparkOrder, true);
  }
}

GameObject* RaceEffects::popupCanvas() {
  // Made on first use, and again if the old canvas has gone.
  if (GameObject* c = canvas_.get()) return c;
  GameObject* c = engine().createObject("EffectsCanvas");
  c->setLayer(Layers::nameToLayer("UI"));
  auto* canvas = c->addComponent<Canvas>();
  canvas->sortOrder = -1;  // below the race's own screens and buttons
  canvas_ = c;
  return c;
}

void RaceEffects::points(Vec2 at, const std::string& text, GameObject* follow) {
  GameObject* canvas = popupCanvas();
  GameObject* o = engine().createObject("Points", canvas);
  o->setLayer(canvas->layer());
  o->addComponent<RectTransform>()->sizeDelta = {420, 90};
  // A dark shadow a little below and to the right, then the bright figure.
  for (const auto& [offset, color] : {std::pair{Vec2{4, -4}, kPopupShadow}, std::pair{Vec2{0, 0}, kPopupText}}) {
    GameObject* line = engine().createObject("PointsText", o);
    line->setLayer(canvas->layer());
    auto* rt = line->addComponent<RectTransform>();
    rt->sizeDelta = {420, 90};
    rt->setAnchoredPosition(offset);
    auto* t = line->addComponent<Text>();
    t->text = text;
    t->fontSize = 58;
    t->bold = true;
    t->wrap = false;
    t->color = color;
    t->raycastTarget = false;
  }
  popups_.push_back({o, {at.x, at.y, 0}, 0, follow});
}

void RaceEffects::shake(float seconds) {
  // Overlapping shakes don't add up: with 0.3 s left, a new 0.2 s changes nothing, while 0.5 s
  // extends it to 0.5.
  shakeLeft_ = std::max(shakeLeft_, seconds);
}

void RaceEffects::stopShake() {
  if (Camera* c = shaken_.get()) c->pictureOffset = {0, 0};
  shaken_.reset();
  shakeLeft_ = 0;
}

void RaceEffects::update() {
  Engine& e = engine();
  const float dt = e.time().deltaTime();

  for (Puff& p : puffs_) {
    GameObject* o = p.object.get();
    if (!o) continue;
    p.age += dt;
    const float k = std::clamp(p.age / p.life, 0.0f, 1.0f);
    Vec3 pos = o->transform().position();
    o->transform().setPosition({pos.x + p.velocity.x * dt, pos.y + p.velocity.y * dt, 0});
    const float s = std::max(0.05f, 1 + p.grow * k);
    o->transform().setLocalScale({s, s, 1});
    if (auto* shape = o->getComponent<ShapeRenderer>()) shape->color.a = p.alpha * (1 - k);
  }
  // Erased after the loop, since removing entries inside it would upset the iteration; an entry
  // whose object vanished elsewhere goes too.
  std::erase_if(puffs_, [&](const Puff& p) {
    if (p.object && p.age < p.life) return false;
    if (GameObject* o = p.object.get()) e.destroy(o);
    return true;
  });

  Camera* camera = Camera::main(e);
  for (Popup& p : popups_) {
    GameObject* o = p.object.get();
    if (!o) continue;
    p.age += dt;
    // A label whose target is gone or inactive stays over the last known point.
    if (const GameObject* f = p.follow.get(); f && f->activeInHierarchy()) p.world = f->transform().position();
    const float k = std::clamp(p.age / kPopupSeconds, 0.0f, 1.0f);
    // Up by a unit and a half, a quick pop in size, then fading.
    const float rise = 1.5f * (1 - (1 - k) * (1 - k));
    if (camera) placeOverWorldPoint(*o, *camera, {p.world.x, p.world.y + 0.8f + rise, 0});
    const float pop = k < 0.15f ? 0.6f + 0.4f * k / 0.15f : 1.0f;
    o->transform().setLocalScale({pop, pop, 1});
    // Opaque for the first 60 percent of the time, then linear: at 80 percent alpha is 0.5.
    const float alpha = k < 0.6f ? 1.0f : 1 - (k - 0.6f) / 0.4f;
    for (Text* t : o->getComponentsInChildren<Text>()) t->color.a = alpha;
  }
  std::erase_if(popups_, [&](const Popup& p) {
    if (p.object && p.age < kPopupSeconds) return false;
    if (GameObject* o = p.object.get()) e.destroy(o);
    return true;
  });

  // Without a main camera the remaining time stands still, and the shake resumes once there is
  // one.
  if (shakeLeft_ > 0 && camera) {
    // A camera switched meanwhile: the old one gets its picture back.
    if (Camera* old = shaken_.get(); old && old != camera) old->pictureOffset = {0, 0};
    shaken_ = camera;
    shakeLeft_ -= dt;
    // Full strength while at least kShakeSeconds remain, fading linearly to zero below that.
    const float strength = kShakeAmplitude * std::clamp(shakeLeft_ / kShakeSeconds, 0.0f, 1.0f);
    camera->pictureOffset = shakeLeft_ > 0 ? Vec2{strength * nextUnit(), strength * nextUnit()} : Vec2{0, 0};
    if (shakeLeft_ <= 0) stopShake();
  }
}

// The offset is kept on the camera, so it would outlast this component if not cleared here.
void RaceEffects::onDisable() { stopShake(); }

void RaceEffects::onDestroy() { stopShake(); }

}  // namespace wompel
