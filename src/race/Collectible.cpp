/*
 * Applies a pickup's effect through the race and sound managers, either of which may be absent,
 * then destroys the pickup.
 */
#include "race/Collectible.h"

#include "audio/AudioManager.h"
#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "race/IngameManager.h"

namespace wompel {

void Collectible::onTriggerEnter2D(Collider2D& other) {
  // Several car colliders can enter in one step; the pickup counts once.
  if (taken_ || !other.compareTag(gametags::kPlayer)) return;
  taken_ = true;
  GameObject* hub = engine().findWithTag(gametags::kIngameManager);
  IngameManager* igm = hub ? hub->getComponent<IngameManager>() : nullptr;
  AudioManager* am = AudioManager::find(engine());
  // The flags are tested in this order, so a pickup with several set acts only as the first.
  if (isBottle) {
    if (am) am->PlaySound("wompelEinsammeln");
    if (igm) igm->addScore(value);
  } else if (isHopfendolde) {
    // With the default value of 10 this adds 20 points.
    if (igm) igm->addScore(2 * value);
  } else if (isBottleopener) {
    if (am) am->PlaySound("flaschenöffner");
    if (igm) igm->modifyLifes(1);
  }
  engine().destroy(&gameObject());
}

}  // namespace wompel
