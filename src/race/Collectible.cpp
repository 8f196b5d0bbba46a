/*
 * Handles the car touching a pickup: the kind flags choose sound, score or life, the effects show
 * the gain, and the object is destroyed.
 */
#include "race/Collectible.h"

#include "audio/AudioManager.h"
#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "race/IngameManager.h"
#include "race/RaceEffects.h"

namespace wompel {

void Collectible::onTriggerEnter2D(Collider2D& other) {
  // Several car colliders can enter in one step; the pickup counts once.
  if (taken_ || !other.compareTag(gametags::kPlayer)) return;
  // Set before any reward, because a second collider can enter before the destroyed object is
  // gone.
  taken_ = true;
  GameObject* hub = engine().findWithTag(gametags::kIngameManager);
  IngameManager* igm = hub ? hub->getComponent<IngameManager>() : nullptr;
  AudioManager* am = AudioManager::find(engine());
  std::string shown;
  if (isBottle) {
    if (am) am->PlaySound("wompelEinsammeln");
    if (igm) igm->addScore(value);
    shown = "+" + std::to_string(value);
  } else if (isHopfendolde) {
    if (igm) igm->addScore(2 * value);
    // With the default value of 10 a hop cone scores and shows 20.
    shown = "+" + std::to_string(2 * value);
  } else if (isBottleopener) {
    if (am) am->PlaySound("flaschenöffner");
    if (igm) igm->modifyLifes(1);
    shown = "+1 Leben";
  }
  // A pickup with no kind set leaves the text empty: it shows nothing but is still removed.
  if (RaceEffects* fx = RaceEffects::find(engine()); fx && !shown.empty()) {
    const Vec3 at = transform().position();
    fx->spark({at.x, at.y});
    fx->points({at.x, at.y}, shown);
  }
  engine().destroy(&gameObject());
}

}  // namespace wompel
