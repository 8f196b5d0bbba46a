/*
 * Turns a JSON description into a checked VideoClip and works out what to draw at a given frame.
 * fromJson throws VideoClipError with the place of the first fault it finds, and sampling relies
 * on its checks, above all a frameCount of at least 1, a positive frameRate and rising key frames.
 * evaluateVideoFrame keeps no state between calls, so frames can be asked for in any order; its
 * items point into the clip's layers, so the clip must outlive them and stay unchanged.
 */
#include "platform/present/VideoClip.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/present/ColorText.h"

namespace wompel {

using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw VideoClipError("Video " + where + ": " + what);
}

float num(const json& j, const std::string& where) {
  if (!j.is_number()) fail(where, "a number expected");
  return j.get<float>();
}

// Frame numbers: whole frames well inside int, so differences of two stay in range too.
int frameNumber(const json& j, const std::string& where) {
  if (!j.is_number()) fail(where, "a number expected");
  const double v = j.get<double>();
  // The negated form makes a NaN fail as well. Two numbers at opposite limits differ by 2e9, which
  // still fits a 32-bit int. The cast below cuts fractions towards zero, so 2.9 becomes 2.
  if (!(std::fabs(v) <= 1e9)) fail(where, "a frame number expected");
  return static_cast<int>(v);
}

Vec2 vec2(const json& j, const std::string& where, bool scalarOk = false) {
  if (scalarOk && j.is_number()) return {j.get<float>(), j.get<float>()};
  if (!j.is_array() || j.size() != 2) fail(where, "[x, y] expected");
  return {num(j[0], where), num(j[1], where)};
}

Color color(const json& j, const std::string& where) {
  std::optional<Color> c = parseColorJson(j);
  if (!c) fail(where, "a colour expected (\"#rrggbb[aa]\" or [r, g, b, a])");
  return *c;
}

// A misspelt key stops the load instead of being ignored, so a key newly read in fromJson must
// also be added to the list passed here.
void onlyKeys(const json& j, const std::set<std::string>& allowed, const std::string& where) {
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!allowed.count(it.key())) fail(where, "unknown key \"" + it.key() + "\"");
}

VideoEase ease(const json& j, const std::string& where) {
  static const std::map<std::string, VideoEase> names{{"linear", VideoEase::Linear}, {"in", VideoEase::In},
                                                      {"out", VideoEase::Out},       {"inOut", VideoEase::InOut},
                                                      {"step", VideoEase::Step},     {"back", VideoEase::Back}};
  if (!j.is_string() || !names.count(j.get<std::string>()))
    fail(where, "ease: linear, in, out, inOut, step or back");
  return names.at(j.get<std::string>());
}

float applyEase(VideoEase e, float t) {
  switch (e) {
    case VideoEase::Linear: return t;
    case VideoEase::In: return t * t;
    case VideoEase::Out: return 1 - (1 - t) * (1 - t);
    case VideoEase::InOut: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case VideoEase::Step: return t < 1 ? 0.0f : 1.0f;
    // Runs past the target and comes back: t 0 gives 0, 0.5 gives about 1.09 and 1 gives 1. A
    // value eased this way can therefore leave the range of its two keys.
    case VideoEase::Back: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      float u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
  }
  return t;
}

// Value of one property at `frame`: keys without the property are skipped.
template <class T, class Get, class Lerp>
std::optional<T> track(const std::vector<VideoKey>& keys, float frame, Get get, Lerp lerp) {
  // Needs the keys in rising frame order. Before the first key with the property that key's value
  // holds, after the last one its value stays, and with no such key the result is empty so that
  // the caller can choose a default.
  const VideoKey* prev = nullptr;
  for (const VideoKey& k : keys) {
    const auto& v = get(k);
    if (!v) continue;
    if (k.frame <= frame) {
      prev = &k;
      continue;
    }
    if (!prev) return *v;
    // prev is not after the frame and k is, so the divisor is positive. The ease belongs to the
    // key being approached: from 0 at frame 10 to 100 at frame 20 with "in", frame 15 gives t 0.5,
    // eased to 0.25, and the value 25.
    float t = float(frame - prev->frame) / float(k.frame - prev->frame);
    return lerp(*get(*prev), *v, applyEase(k.ease, t));
  }
  if (prev) return *get(*prev);
  return std::nullopt;
}

}  // namespace

VideoClip VideoClip::fromJson(const std::string& text, const std::string& source) {
  // The last argument turns parse exceptions off, so broken JSON arrives as a discarded value and
  // is reported with its source like the other faults.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) fail(source, "not valid JSON");
  if (!j.is_object()) fail(source, "a JSON object expected");
  onlyKeys(j, {"format", "name", "frameCount", "frameRate", "size", "background", "sound", "layers"}, source);
  if (!j.contains("format") || j["format"] != 1) fail(source, "\"format\": 1 expected");
  VideoClip c;
  // value() throws the library's own exception when the key holds another type, so the type is
  // tested first to keep the error a VideoClipError.
  if (j.contains("name") && !j["name"].is_string()) fail(source, "name: a text expected");
  c.name = j.value("name", std::string());
  // The range is tested as a double, so a number too large for int is refused before get<int>()
  // could mangle it. 30.0 is refused too, because the parser stores it as a float.
  if (!j.contains("frameCount") || !j["frameCount"].is_number_integer() || j["frameCount"].get<double>() < 1 ||
      j["frameCount"].get<double>() > 1e9)
    fail(source, "frameCount: an integer >= 1 expected");
  c.frameCount = j["frameCount"].get<int>();
  if (j.contains("frameRate")) c.frameRate = num(j["frameRate"], source + " frameRate");
  if (!(c.frameRate > 0 && c.frameRate <= 240)) fail(source, "frameRate: 0 < x <= 240 expected");
  if (j.contains("size")) c.size = vec2(j["size"], source + " size");
  if (c.size.x <= 0 || c.size.y <= 0) fail(source, "size: positive values expected");
  if (j.contains("background")) c.background = color(j["background"], source + " background");
  if (j.contains("sound")) {
    if (!j["sound"].is_string()) fail(source, "sound: a clip name expected");
    c.sound = j["sound"].get<std::string>();
  }
  if (j.contains("layers")) {
    if (!j["layers"].is_array()) fail(source, "layers: a list expected");
    int li = 0;
    for (const json& lj : j["layers"]) {
      std::string where = source + " layers[" + std::to_string(li++) + "]";
      if (!lj.is_object()) fail(where, "an object expected");
      onlyKeys(lj, {"type", "from", "to", "size", "radius", "points", "text", "fontSize", "bold", "sprite", "color",
                    "outline", "outlineWidth", "spin", "bob", "keys", "comment"},
               where);
      static const std::map<std::string, VideoLayerKind> kinds{{"rect", VideoLayerKind::Rect},
                                                               {"circle", VideoLayerKind::Circle},
                                                               {"polygon", VideoLayerKind::Polygon},
                                                               {"text", VideoLayerKind::Text},
                                                               {"sprite", VideoLayerKind::Sprite}};
      if (!lj.contains("type") || !lj["type"].is_string() || !kinds.count(lj["type"].get<std::string>()))
        fail(where, "type: rect, circle, polygon, text or sprite");
      VideoLayer L;
      L.kind = kinds.at(lj["type"].get<std::string>());
      if (lj.contains("from")) L.from = frameNumber(lj["from"], where + " from");
      if (lj.contains("to")) L.to = frameNumber(lj["to"], where + " to");
      if (lj.contains("size")) L.size = vec2(lj["size"], where + " size");
      if (lj.contains("radius")) L.radius = num(lj["radius"], where + " radius");
      if (lj.contains("points")) {
        if (!lj["points"].is_array()) fail(where, "points: a list expected");
        for (const json& p : lj["points"]) L.points.push_back(vec2(p, where + " points"));
      }
      if (lj.contains("text")) {
        if (!lj["text"].is_string()) fail(where, "text: a text expected");
        L.text = lj["text"].get<std::string>();
      }
      if (lj.contains("fontSize")) L.fontSize = num(lj["fontSize"], where + " fontSize");
      if (lj.contains("bold")) {
        if (!lj["bold"].is_boolean()) fail(where, "bold: true or false expected");
        L.bold = lj["bold"].get<bool>();
      }
      if (lj.contains("sprite")) {
        if (!lj["sprite"].is_string()) fail(where, "sprite: a sprite name expected");
        L.sprite = lj["sprite"].get<std::string>();
      }
      if (lj.contains("color")) L.color = color(lj["color"], where + " color");
      if (lj.contains("outline")) L.outline = color(lj["outline"], where + " outline");
      if (lj.contains("outlineWidth")) L.outlineWidth = num(lj["outlineWidth"], where + " outlineWidth");
      if (lj.contains("spin")) L.spin = num(lj["spin"], where + " spin");
      if (lj.contains("bob")) L.bob = vec2(lj["bob"], where + " bob");
      if (lj.contains("keys")) {
        if (!lj["keys"].is_array()) fail(where, "keys: a list expected");
        int ki = 0;
        for (const json& kj : lj["keys"]) {
          std::string kw = where + " keys[" + std::to_string(ki++) + "]";
          if (!kj.is_object()) fail(kw, "an object expected");
          onlyKeys(kj, {"frame", "ease", "pos", "scale", "alpha", "rotation", "color"}, kw);
          if (!kj.contains("frame")) fail(kw, "frame missing");
          VideoKey k;
          k.frame = frameNumber(kj["frame"], kw + " frame");
          if (kj.contains("ease")) k.ease = ease(kj["ease"], kw);
          if (kj.contains("pos")) k.pos = vec2(kj["pos"], kw + " pos");
          if (kj.contains("scale")) k.scale = vec2(kj["scale"], kw + " scale", true);
          if (kj.contains("alpha")) k.alpha = num(kj["alpha"], kw + " alpha");
          if (kj.contains("rotation")) k.rotation = num(kj["rotation"], kw + " rotation");
          if (kj.contains("color")) k.color = color(kj["color"], kw + " color");
          // Holds across the layer's whole list, whichever properties the keys carry. track()
          // stops at the first key past the frame, so with keys at 10, 30 and 20 the one at 20
          // would be missed at frame 25.
          if (!L.keys.empty() && k.frame <= L.keys.back().frame) fail(kw, "frames must increase");
          L.keys.push_back(k);
        }
      }
      c.layers.push_back(std::move(L));
    }
  }
  return c;
}

std::vector<VideoDrawItem> evaluateVideoFrame(const VideoClip& clip, int frame) {
  std::vector<VideoDrawItem> out;
  // std::clamp needs an upper bound that is not below 0, which a frameCount of at least 1 gives. A
  // clip of 100 frames asked for frame 250 shows frame 99.
  frame = std::clamp(frame, 0, clip.frameCount - 1);
  const float f = float(frame);
  auto lerp2 = [](Vec2 a, Vec2 b, float t) { return a + (b - a) * t; };
  auto lerp1 = [](float a, float b, float t) { return a + (b - a) * t; };
  auto lerpc = [](Color a, Color b, float t) {
    return Color{lerpf(a.r, b.r, t), lerpf(a.g, b.g, t), lerpf(a.b, b.b, t), lerpf(a.a, b.a, t)};
  };
  for (const VideoLayer& L : clip.layers) {
    // Both ends are included and a negative end means no end: from 10 to 20 the layer shows on 11
    // frames.
    if (frame < L.from || (L.to >= 0 && frame > L.to)) continue;
    VideoDrawItem it;
    it.layer = &L;
    it.pos = track<Vec2>(L.keys, f, [](const VideoKey& k) -> const auto& { return k.pos; }, lerp2)
                 .value_or(clip.size * 0.5f);
    it.scale = track<Vec2>(L.keys, f, [](const VideoKey& k) -> const auto& { return k.scale; }, lerp2)
                   .value_or(Vec2{1, 1});
    it.alpha = track<float>(L.keys, f, [](const VideoKey& k) -> const auto& { return k.alpha; }, lerp1).value_or(1);
    it.rotation =
        track<float>(L.keys, f, [](const VideoKey& k) -> const auto& { return k.rotation; }, lerp1).value_or(0);
    it.color = track<Color>(L.keys, f, [](const VideoKey& k) -> const auto& { return k.color; }, lerpc)
                   .value_or(L.color);
    float seconds = float(frame - L.from) / clip.frameRate;
    // Spin is added on top of the keyed rotation and counts from the layer's own first frame, so
    // shifting a layer in time keeps its motion. At 30 frames a second, a spin of 90 adds 45 after
    // 15 frames.
    it.rotation += L.spin * seconds;
    // bob.x is the swing and bob.y its period in frames: [10, 40] shifts y by 0 at the start, by
    // 10 after 10 frames and by 0 again after 20. Testing bob.y first avoids a division by zero.
    if (L.bob.x != 0 && L.bob.y > 0) it.pos.y += L.bob.x * std::sin(2 * kPi * float(frame - L.from) / L.bob.y);
    // Keys and the "back" ease can take alpha outside 0..1. A layer that ends at 0 gets no item,
    // so an index in the result is not an index into clip.layers.
    it.alpha = clampf(it.alpha, 0, 1);
    if (it.alpha <= 0) continue;
    out.push_back(it);
  }
  return out;
}

std::string substituteVideoText(const std::string& text, const std::map<std::string, std::string>& params) {
  std::string out;
  out.reserve(text.size());
  // Names missing from params and braces without a close are copied as they stand: with n = 3,
  // "{n} of {m}" gives "3 of {m}". After a failed match the scan moves on by one character, so
  // "{{n}" gives "{3". Inserted values are not scanned again, so braces inside them stay.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      auto close = text.find('}', i);
      if (close != std::string::npos) {
        auto p = params.find(text.substr(i + 1, close - i - 1));
        if (p != params.end()) {
          out += p->second;
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace wompel
