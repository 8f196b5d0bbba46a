#pragma once
// One level card on the map: its open look fades in once the level is
// unlocked, its completed and road looks once it is completed. The brewery's
// card starts unlocked and completed; the others wait to be told.
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/present/Ui.h"

namespace wompel {


class LevelCard : public Behaviour {
public:
  static constexpr const char* kAlwaysOpenLevel = "Brauerei";

  bool isCompleted = false;
  bool isLocked = true;
  float fadeTime = 0.4f;  // alpha gained per second
  Ref<Image> activeImage, completedImage, streetCompletedImage;

  WOMPEL_COMPONENT(LevelCard)
  static void fields(FieldList<LevelCard>& f) {
    f.add("isCompleted", &LevelCard::isCompleted)
        .add("isLocked", &LevelCard::isLocked)
        .add("fadeTime", &LevelCard::fadeTime)
        .add("activeImage", &LevelCard::activeImage)
        .add("completedImage", &LevelCard::completedImage)
        .add("streetCompletedImage", &LevelCard::streetCompletedImage);
  }

  void unlockLevel();
  void completeLevel();
  void increaseImageAlpha(Image& image);
  void loadActualLevel();

protected:
  void start() override;
  void update() override;
};

}  // namespace wompel
