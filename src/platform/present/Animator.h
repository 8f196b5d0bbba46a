#pragma once
// Keyframed animations of one object, played by name: local position (the
// anchored position for UI), scale, rotation, alpha of its renderer or graphic,
// and the reveal of a path drawn by a ShapeRenderer. Switching the animator
// off puts the animated values back as they were before it played, so a
// switched-off road shows complete.
#include <optional>
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

struct AnimKey {
  float time = 0;
  Vec3 value;  // position/scale: x, y, z; alpha, reveal, rotation: x
  static void fields(FieldList<AnimKey>& f) { f.add("time", &AnimKey::time).add("value", &AnimKey::value); }
};

struct AnimClip {
  std::string name;
  bool loop = false;
  std::vector<AnimKey> position, scale, rotation, alpha, reveal;
  static void fields(FieldList<AnimClip>& f) {
    f.add("name", &AnimClip::name)
        .add("loop", &AnimClip::loop)
        .add("position", &AnimClip::position)
        .add("scale", &AnimClip::scale)
        .add("rotation", &AnimClip::rotation)
        .add("alpha", &AnimClip::alpha)
        .add("reveal", &AnimClip::reveal);
  }
  float length() const;
};

class Animator : public Behaviour {
public:
  std::vector<AnimClip> clips;
  std::string defaultClip;  // played from the start whenever the animator is switched on
  float speed = 1;

  WOMPEL_COMPONENT(Animator)
  static void fields(FieldList<Animator>& f) {
    f.add("clips", &Animator::clips).add("defaultClip", &Animator::defaultClip).add("speed", &Animator::speed);
  }

  // False (and a log line) for an unknown clip name.
  bool play(const std::string& name);
  void stop();
  bool isPlaying() const { return playing_; }
  const std::string& currentClip() const { return current_; }
  float time() const { return time_; }
  // Jumps to a time and applies the values at once.
  void sample(float seconds);

protected:
  void onEnable() override;
  void onDisable() override;
  void lateUpdate() override;

private:
  const AnimClip* find(const std::string& name) const;
  void apply(const AnimClip& c, float t);
  void capture();
  void restore();
  std::string current_;
  float time_ = 0;
  bool playing_ = false;
  struct Rest {
    Vec3 position, scale;
    float rotation = 0, alpha = 1, reveal = 1;
    bool valid = false;
  } rest_;
};

}  // namespace wompel
