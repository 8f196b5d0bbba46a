#pragma once
// Puts a user-interface object of a screen canvas over a point of the world,
// as the camera shows it (the ghost's name label, the race's point pop-ups).
#include "core/Math.h"

namespace wompel {

class Camera;
class GameObject;

// False when the point cannot be placed (no parent, off the canvas' plane).
bool placeOverWorldPoint(GameObject& ui, const Camera& camera, Vec3 world);

}  // namespace wompel
