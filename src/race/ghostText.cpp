/*
 * Keeps the label above its target: start() takes the car from two levels up the hierarchy, and
 * update() sizes the text before moving it.
 */
#include "race/ghostText.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/present/Camera.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "race/ScreenPlacement.h"

namespace wompel {

void ghostText::start() {
  GameObject* canvas = gameObject().parent();
  GameObject* car = canvas ? canvas->parent() : nullptr;
  // Without a grandparent the target keeps the value it already had.
  if (car) target = car;
}

void ghostText::update() {
  GameObject* t = target.get();
  Camera* cam = Camera::main(engine());
  GameObject* parent = gameObject().parent();
  if (!t || !cam || !parent) return;
  const Vec2 screen = screenSizeOf(engine());
  if (Text* label = gameObject().getComponent<Text>()) {
    // The size is meant in screen pixels; the canvas scales its units to the screen.
    const Canvas* canvas = parent->getComponent<Canvas>();
    const float scale = canvas ? canvas->scaleFactor() : 1.0f;
    const float pixels = static_cast<float>(fontSizeFor(static_cast<int>(screen.y)));
    // A screen 1080 high gives 21 pixels; at a canvas scale of 2 that is 10.5, rounded to 11. A
    // zero scale skips the division.
    label->fontSize = scale > 0 ? static_cast<int>(std::lround(pixels / scale)) : static_cast<int>(pixels);
  }
  placeOverWorldPoint(gameObject(), *cam, t->transform().position() + Vec3{0, kHeightAboveCar, 0});
}

}  // namespace wompel
