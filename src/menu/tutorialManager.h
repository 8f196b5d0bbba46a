#pragma once
// Pages through the tutorial slides (the children of its object) with
// horizontal swipes, the arrow keys or the buttons bound to showNextImage and
// showPreviousImage; after the last slide it returns to the main menu.
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"

namespace wompel {

class Swipe;
class UiMethods;

class tutorialManager : public Behaviour {
public:
  std::vector<Ref<GameObject>> tutorialSlides;
  int currentImage = 0;
  int numberOfSlides = 0;
  Ref<Swipe> swipeField;

  static constexpr const char* kJumpHowToTag = "jumpHowTo";  // the slide text that teaches the jump

  WOMPEL_COMPONENT(tutorialManager)
  static void fields(FieldList<tutorialManager>& f);
  static void registerMethods(UiMethods& methods);

  void showNextImage();
  void showPreviousImage();
  void showSlide(int index);

protected:
  void awake() override;
  void start() override;
  // Reads the swipe flags after every update of the frame has run.
  void lateUpdate() override;
};

}  // namespace wompel
