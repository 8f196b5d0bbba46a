/*
 * Sets each listed panel active or inactive by its name, skipping empty references.
 */
#include "menu/StartMenuLoader.h"

#include "platform/GameObject.h"

namespace wompel {

void StartMenuLoader::start() {
  for (const Ref<GameObject>& parent : parents) {
    if (parent) parent->setActive(parent->name() == "MainMenuParent");
  }
}

}  // namespace wompel
