/*
 * Enters the six component types that menu scenes use in the registry it is handed, Swipe from the
 * vehicle code included; it keeps no state.
 */
#include "menu/MenuBehaviours.h"

#include "menu/MainMenuManager.h"
#include "menu/PlayerAndSettings.h"
#include "menu/StartMenuLoader.h"
#include "menu/swipingUseScript.h"
#include "menu/tutorialManager.h"
#include "platform/TypeRegistry.h"
#include "vehicle/Swipe.h"

namespace wompel {

void registerMenuBehaviours(TypeRegistry& registry) {
  registry.add<PlayerAndSettings>().add<MainMenuManager>().add<StartMenuLoader>();
  registry.add<tutorialManager>().add<swipingUseScript>().add<Swipe>();
}

}  // namespace wompel
