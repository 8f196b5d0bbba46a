#pragma once
// How fair a jump is, measured on the flat test track with the real car: the
// range of distances ahead of an obstacle from which one jump clears it, the
// car's own speed on flat ground, and how long a plain jump stays in the air.
#include "TrackTestSupport.h"

namespace wompel::test {

// Whether one jump, started when the obstacle's middle is `ahead` units in
// front of the car, carries the car past it without a crash.
inline bool jumpClears(const std::string& prefab, Vec3 scale, float ahead) {
  TrackWorld w;
  w.ctl().jumpForce = 14;  // what the car prefab and the race manager give the car
  GameObject* o = w.place(prefab.c_str(), {25, 0});
  if (!o) return false;
  o->transform().setLocalScale(scale);
  bool jumped = false;
  for (int i = 0; i < 400 && !w.crashed() && w.body().position().x < 32; ++i) {
    w.frames(1);
    if (!jumped && 25 - w.body().position().x <= ahead) {
      w.ctl().jump();
      jumped = true;
    }
  }
  return jumped && !w.crashed();
}

struct JumpWindow {
  float first = -1, last = -1;  // units ahead; -1: no jump clears it
  float seconds(float speed) const { return first < 0 ? 0 : (last - first) / speed; }
};

inline JumpWindow jumpWindow(const std::string& prefab, Vec3 scale) {
  JumpWindow w;
  for (float ahead = 1; ahead <= 8; ahead += 0.5f) {
    if (!jumpClears(prefab, scale, ahead)) continue;
    if (w.first < 0) w.first = ahead;
    w.last = ahead;
  }
  return w;
}

// The bare car's speed on flat ground once it has got going.
inline float flatSpeed() {
  TrackWorld probe;
  probe.frames(100);
  return probe.body().velocity().x;
}

// Seconds from a plain jump on flat ground until a wheel touches down again.
inline float airtime() {
  TrackWorld w;
  w.ctl().jumpForce = 14;
  w.frames(100);
  w.ctl().jump();
  int steps = 0;
  w.frames(3);  // leave the ground
  while (steps < 300 && !w.ctl().isVehicleOnGround()) {
    w.frames(1);
    ++steps;
  }
  return (steps + 3) * w.engine.time().fixedDeltaTime();
}

}  // namespace wompel::test
