#pragma once
// The first scene's start-up: the writes every start of the game makes, the
// frame rate and upload settings, then the main menu behind the loading overlay.
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class loadingSceneManager : public Behaviour {
public:
  // The scene the game opens with after the first one.
  static constexpr const char* kFirstRealScene = "MenuScene";
  static constexpr int kTargetFrameRate = 100;

  WOMPEL_COMPONENT(loadingSceneManager)
  static void fields(FieldList<loadingSceneManager>&) {}

protected:
  void start() override;
};

}  // namespace wompel
