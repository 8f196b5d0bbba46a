/*
 * Gives the zones their car lookup, wheel tracking and failure logging. findCar reports a missing
 * car as nullptr, while the require functions throw, which suits callers running inside guarded().
 */
#include "track/ZoneSupport.h"

#include "audio/AudioManager.h"
#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "track/TrackNames.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel::zone {

WompelCarMovement* findCar(Engine& engine) {
  GameObject* car = engine.findWithTag(gametags::kPlayer);
  return car ? car->getComponent<WompelCarMovement>() : nullptr;
}

WompelCarMovement& requireCar(Engine& engine, Ref<WompelCarMovement>& scm) {
  // Searches only while the reference is empty, and keeps the result for later calls.
  if (!scm) scm = findCar(engine);
  if (WompelCarMovement* c = scm.get()) return *c;
  throw MissingObjectError("no active car tagged \"Player\"");
}

AudioManager& requireAudio(Engine& engine) {
  if (AudioManager* a = AudioManager::find(engine)) return *a;
  throw MissingObjectError("no object tagged \"AudioManager\"");
}

void markWheel(const Collider2D& collider, bool inside, bool& backWheelIn, bool& frontWheelIn) {
  const std::string n = lowerName(collider.gameObject().name());
  // A match anywhere in the name counts, whatever its case; a collider matching neither word
  // leaves both flags unchanged.
  if (n.find("backwheel") != std::string::npos) backWheelIn = inside;
  if (n.find("frontwheel") != std::string::npos) frontWheelIn = inside;
}

void logFailure(Engine& engine, const std::exception& e, bool missingObject) {
  // Only the prefix depends on missingObject; both cases are logged as warnings.
  engine.log().warn(std::string(missingObject ? "mal wieder ein nre: " : "ne andere Exception: ") + e.what());
}

}  // namespace wompel::zone
