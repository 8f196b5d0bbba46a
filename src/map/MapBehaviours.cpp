/*
 * Registers the map's component types, among them level selection, cards and panning.
 */
#include "map/MapBehaviours.h"

#include "map/LevelCard.h"
#include "map/LevelLoader.h"
#include "map/MapMovement.h"
#include "map/MyAnimatorScript.h"
#include "map/PointerOverPanel.h"
#include "map/loadingSceneManager.h"
#include "map/mapManager.h"
#include "platform/TypeRegistry.h"

namespace wompel {

void registerMapBehaviours(TypeRegistry& registry) {
  registry.add<loadingSceneManager>();
  // What add() returns takes a further add(), so several types can be registered in one statement.
  registry.add<LevelLoader>().add<mapManager>().add<LevelCard>().add<MapMovement>().add<MyAnimatorScript>();
  registry.add<PointerOverPanel>();
}

}  // namespace wompel
