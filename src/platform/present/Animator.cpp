/*
 * Plays keyframed clips on one object and puts the animated values back when it is switched off.
 * play() saves the rest values through capture() and shows the clip's start; lateUpdate() then
 * moves time_ on and apply() writes each track that has keys. The current clip is kept by name and
 * looked up again when needed, so the clip list may change between frames. stop() only halts the
 * clock: the pose stays until restore() runs from onDisable().
 */
#include "platform/present/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/present/Renderers.h"
#include "platform/present/Ui.h"
#include "platform/present/UiLine.h"

namespace wompel {

namespace {
float lastTime(const std::vector<AnimKey>& keys) { return keys.empty() ? 0 : keys.back().time; }

// Linear between neighbouring keys, held before the first and after the last. Keys must be sorted
// by time and not empty, as front() is read unchecked. With values 10 at time 1 and 20 at time 3,
// t = 2.5 gives u = 0.75 and so 17.5.
Vec3 sampleKeys(const std::vector<AnimKey>& keys, float t) {
  if (t <= keys.front().time) return keys.front().value;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t < keys[i].time) {
      const AnimKey &a = keys[i - 1], &b = keys[i];
      float span = b.time - a.time;
      float u = span > 0 ? (t - a.time) / span : 1;
      return a.value + (b.value - a.value) * u;
    }
  }
  return keys.back().value;
}

float alphaOf(GameObject& o, bool& found) {
  found = true;
  if (auto* g = o.getComponent<Graphic>()) return g->color.a;
  if (auto* r = o.getComponent<Renderer>()) return r->tintColor().a;
  found = false;
  return 1;
}

// Looks for a Graphic before a Renderer, in the same order as alphaOf(), so that the saved alpha
// returns to the component it came from.
void setAlpha(GameObject& o, float a) {
  if (auto* g = o.getComponent<Graphic>()) {
    g->color.a = a;
  } else if (auto* r = o.getComponent<Renderer>()) {
    Color c = r->tintColor();
    c.a = a;
    r->setTintColor(c);
  }
}

// The reveal of a drawn path: a world line or a UI line.
void setReveal(GameObject& o, float r) {
  if (auto* s = o.getComponent<ShapeRenderer>()) s->reveal = r;
  else if (auto* l = o.getComponent<UiLine>()) l->reveal = r;
}
}  // namespace

// The longest track decides; shorter ones hold their last value until the end.
float AnimClip::length() const {
  return std::max({lastTime(position), lastTime(scale), lastTime(rotation), lastTime(alpha), lastTime(reveal)});
}

// The first clip of that name wins. The pointer goes into clips and is valid only until that
// vector changes.
const AnimClip* Animator::find(const std::string& name) const {
  for (const AnimClip& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

bool Animator::play(const std::string& name) {
  const AnimClip* c = find(name);
  if (!c) {
    engine().log().warn("Animator on \"" + gameObject().path() + "\": no clip \"" + name + "\"");
    return false;
  }
  // Captured only once until restore(): a second clip started midway would otherwise save animated
  // values as the rest pose.
  if (!rest_.valid) capture();
  current_ = name;
  time_ = 0;
  playing_ = true;
  apply(*c, 0);
  return true;
}

void Animator::stop() { playing_ = false; }

// Works while stopped too and leaves playing_ alone. A time past the end shows the last keys.
void Animator::sample(float seconds) {
  if (const AnimClip* c = find(current_)) {
    if (!rest_.valid) capture();
    time_ = std::max(0.0f, seconds);
    apply(*c, time_);
  }
}

void Animator::onEnable() {
  if (!defaultClip.empty()) play(defaultClip);
}

void Animator::onDisable() {
  playing_ = false;
  restore();
}

void Animator::lateUpdate() {
  if (!playing_) return;
  const AnimClip* c = find(current_);
  if (!c) {
    playing_ = false;
    return;
  }
  time_ += engine().time().deltaTime() * speed;
  float len = c->length();
  if (c->loop && len > 0) {
    // The overshoot carries into the next round: with length 2, a time of 2.2 becomes 0.2.
    time_ = std::fmod(time_, len);
  } else if (time_ >= len) {
    // Set to the exact end, so the last key is applied below even when the frame overshot it. A
    // looping clip of length 0 also ends here.
    time_ = len;
    playing_ = false;
  }
  apply(*c, time_);
}

void Animator::apply(const AnimClip& c, float t) {
  GameObject& o = gameObject();
  Transform& tr = transform();
  if (!c.position.empty()) {
    Vec3 p = sampleKeys(c.position, t);
    if (auto* rt = o.getComponent<RectTransform>()) rt->setAnchoredPosition(p.xy());
    else tr.setLocalPosition(p);
  }
  if (!c.scale.empty()) tr.setLocalScale(sampleKeys(c.scale, t));
  if (!c.rotation.empty()) tr.setLocalEulerZ(sampleKeys(c.rotation, t).x);
  if (!c.alpha.empty()) setAlpha(o, clampf(sampleKeys(c.alpha, t).x, 0, 1));
  if (!c.reveal.empty()) setReveal(o, clampf(sampleKeys(c.reveal, t).x, 0, 1));
}

void Animator::capture() {
  GameObject& o = gameObject();
  if (auto* rt = o.getComponent<RectTransform>()) rest_.position = Vec3(rt->anchoredPosition());
  else rest_.position = transform().localPosition();
  rest_.scale = transform().localScale();
  rest_.rotation = transform().localEulerZ();
  bool found = false;
  rest_.alpha = alphaOf(o, found);
  if (auto* s = o.getComponent<ShapeRenderer>()) rest_.reveal = s->reveal;
  else if (auto* l = o.getComponent<UiLine>()) rest_.reveal = l->reveal;
  rest_.valid = true;
}

void Animator::restore() {
  if (!rest_.valid) return;
  // Only what some clip animates goes back; everything else may belong to game code.
  bool pos = false, scl = false, rot = false, alp = false, rev = false;
  for (const AnimClip& c : clips) {
    pos |= !c.position.empty();
    scl |= !c.scale.empty();
    rot |= !c.rotation.empty();
    alp |= !c.alpha.empty();
    rev |= !c.reveal.empty();
  }
  GameObject& o = gameObject();
  if (pos) {
    if (auto* rt = o.getComponent<RectTransform>()) rt->setAnchoredPosition(rest_.position.xy());
    else transform().setLocalPosition(rest_.position);
  }
  if (scl) transform().setLocalScale(rest_.scale);
  if (rot) transform().setLocalEulerZ(rest_.rotation);
  if (alp) setAlpha(o, rest_.alpha);
  if (rev) setReveal(o, rest_.reveal);
  // Lets the next play() capture afresh, including what game code changed in between.
  rest_.valid = false;
}

}  // namespace wompel
