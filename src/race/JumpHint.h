#pragma once
// The brewery teaches the jump where it is first needed: as the first
// obstacle comes on screen, a toast says how to jump (on a computer it
// names the space key as well). Visual only: it reads the race, never
// changes it.
#include <string>

#include "data/HowToJump.h"

namespace wompel {

class Camera;
class Engine;
class GameObject;

// The hint's words: touch screens tap, a computer also has the space key.
std::string jumpHintText(bool keyboard);

class JumpHint {
public:
  // Once per race: true in the frame the first obstacle ahead of the car
  // comes on screen.
  bool due(Engine& engine, const GameObject& car, const Camera& camera);

private:
  bool shown_ = false;
};

}  // namespace wompel
