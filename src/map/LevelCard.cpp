/*
 * Fades a card's images in by raising their alpha a little each frame. start looks up children 1
 * to 3 and makes them transparent; update then raises the open image while the card is unlocked,
 * and the other two once it is completed.
 */
#include "map/LevelCard.h"

#include "platform/Engine.h"
#include "platform/present/Ui.h"

namespace wompel {

namespace {
Image* imageOfChild(GameObject& card, int index) {
  GameObject* c = card.child(index);
  return c ? c->getComponent<Image>() : nullptr;
}
}  // namespace

void LevelCard::start() {
  // Both flags are set afresh here whatever the scene file held, so unlockLevel and completeLevel
  // have a lasting effect only after start.
  isCompleted = false;
  if (gameObject().name() == kAlwaysOpenLevel) {
    unlockLevel();
    isCompleted = true;
  } else {
    isLocked = true;
  }
  activeImage = imageOfChild(gameObject(), 1);
  completedImage = imageOfChild(gameObject(), 2);
  streetCompletedImage = imageOfChild(gameObject(), 3);
  for (Image* i : {activeImage.get(), completedImage.get(), streetCompletedImage.get()})
    if (i) i->color.a = 0;
  if (!activeImage || !completedImage || !streetCompletedImage)
    engine().log().warn("LevelCard \"" + gameObject().name() + "\": children 1 to 3 should be images");
}

void LevelCard::unlockLevel() {
  if (GameObject* c = gameObject().child(1)) c->setActive(true);
  isLocked = false;
}

void LevelCard::completeLevel() { isCompleted = true; }

// At a fadeTime of 0.4 a full fade takes 2.5 seconds. The last step may end slightly above 1,
// which stops the fade.
void LevelCard::increaseImageAlpha(Image& image) { image.color.a += fadeTime * engine().time().deltaTime(); }

void LevelCard::loadActualLevel() { engine().log().info(gameObject().name() + " loaded"); }

void LevelCard::update() {
  Image* active = activeImage.get();
  if (!isLocked && active && active->color.a < 1) increaseImageAlpha(*active);
  if (!isCompleted) return;
  Image* done = completedImage.get();
  Image* street = streetCompletedImage.get();
  // Both images start at 0 and take equal steps, so they finish together; a missing one does not
  // hold up the other.
  if ((done && done->color.a < 1) || (street && street->color.a < 1)) {
    if (done) increaseImageAlpha(*done);
    if (street) increaseImageAlpha(*street);
  }
}

}  // namespace wompel
