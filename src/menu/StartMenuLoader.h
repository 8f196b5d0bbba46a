#pragma once
// Opens the menu scene on its main panel: of the scene's top-level panels
// (`parents`) only the one named "MainMenuParent" is shown.
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"

namespace wompel {

class StartMenuLoader : public Behaviour {
public:
  std::vector<Ref<GameObject>> parents;

  WOMPEL_COMPONENT(StartMenuLoader)
  static void fields(FieldList<StartMenuLoader>& f) { f.add("parents", &StartMenuLoader::parents); }

protected:
  void start() override;
};

}  // namespace wompel
