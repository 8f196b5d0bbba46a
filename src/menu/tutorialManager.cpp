/*
 * Shows one child object at a time as a tutorial slide and moves between them by swipe, arrow key
 * or bound button. start collects the children, and the paging methods then move currentImage and
 * pass it to showSlide, which does the switching. Paging past the last slide also calls the menu's
 * showMainMenu.
 */
#include "menu/tutorialManager.h"

#include "data/HowToJump.h"
#include "menu/MainMenuManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/present/Ui.h"
#include "platform/present/UiEvent.h"
#include "platform/present/UiSystem.h"
#include "vehicle/Swipe.h"

namespace wompel {

void tutorialManager::fields(FieldList<tutorialManager>& f) { f.add("currentImage", &tutorialManager::currentImage).add("swipeField", &tutorialManager::swipeField); }

void tutorialManager::registerMethods(UiMethods& methods) {
  methods.add("showNextImage", &tutorialManager::showNextImage)
      .add("showPreviousImage", &tutorialManager::showPreviousImage)
      .add("showSlide", &tutorialManager::showSlide);
}

// Button bindings find these methods by name, so a renamed string breaks them; without a UiSystem
// nothing is registered.
void tutorialManager::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
}

void tutorialManager::start() {
  // The slide that teaches the jump names the space key on a computer.
  for (Text* t : gameObject().getComponentsInChildren<Text>(true))
    if (t->gameObject().tag() == kJumpHowToTag) t->text = howToJump(kKeyboardBuild) + ", damit dein Bierkasten springt.";
  tutorialSlides.clear();
  numberOfSlides = gameObject().childCount();
  for (int i = 0; i < numberOfSlides; ++i) tutorialSlides.emplace_back(gameObject().child(i));
  showSlide(0);
}

void tutorialManager::lateUpdate() {
  const Input& in = engine().input();
  // A finger moving left pulls in the next slide, hence its pairing with the Right key. The keys
  // also work with swipeField empty, and if both directions arrive in one frame, next wins.
  const bool left = (swipeField && swipeField->swipeLeft) || in.getKeyDown(Key::Right);
  const bool right = (swipeField && swipeField->swipeRight) || in.getKeyDown(Key::Left);
  if (left) {
    showNextImage();
  } else if (right) {
    showPreviousImage();
  }
}

void tutorialManager::showNextImage() {
  ++currentImage;
  if (currentImage >= numberOfSlides) {
    // With four slides, 3 becomes 4 and wraps to 0, so the tutorial is back on its first slide
    // when it is opened again.
    currentImage = 0;
    if (GameObject* o = engine().findWithTag(MainMenuManager::kTag)) {
      if (auto* menu = o->getComponent<MainMenuManager>()) menu->showMainMenu();
    }
  }
  showSlide(currentImage);
}

void tutorialManager::showPreviousImage() {
  --currentImage;
  // Going back from the first slide wraps to the last, 0 to 3 of four, and stays in the tutorial.
  if (currentImage < 0) currentImage = numberOfSlides - 1;
  showSlide(currentImage);
}

// Leaves currentImage alone, so callers set it themselves. An index outside the list hides every
// slide.
void tutorialManager::showSlide(int index) {
  for (int i = 0; i < static_cast<int>(tutorialSlides.size()); ++i) {
    if (tutorialSlides[static_cast<size_t>(i)]) tutorialSlides[static_cast<size_t>(i)]->setActive(i == index);
  }
}

}  // namespace wompel
