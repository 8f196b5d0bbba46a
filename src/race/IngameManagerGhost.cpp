// The race manager's ghost: recording the player's track every physics step,
// replaying the opponent's, the ghost text written and read, and the ghost
// car's look.
#include <stdexcept>

#include "data/SettingsKeys.h"
#include "loading/LoadingScreen.h"
#include "net/protocol/GhostJson.h"
#include "net/protocol/GhostText.h"
#include "platform/Engine.h"
#include "platform/present/VideoPlayer.h"
#include "race/CarLookInClips.h"
#include "race/IngameManager.h"
#include "net/protocol/TextRules.h"
#include "race/IngameManagerDetail.h"
#include "vehicle/WompelCarUpdater.h"

namespace wompel {

using namespace race_detail;

void IngameManager::fixedUpdate() {
  if (!level || !level->activeInHierarchy()) return;
  if (GameObject* c = WompelCar.get()) {
    ghostPositionList.push_back(c->transform().position());
    ghostRotationList.push_back(c->transform().rotation());
  }
  const auto count = static_cast<int32_t>(newGhostPositions.size());
  // Race steps before the opponent's replay began: they put off its end.
  if (recordingInputs && isMultiplayer && !ghostIsCreated) ++opponentLagSteps_;
  if (ghostIsCreated && step < count && wompelGhost) {
    wompelGhost->transform().setPosition(newGhostPositions[static_cast<size_t>(step)]);
    if (static_cast<size_t>(step) < newGhostRotations.size())
      wompelGhost->transform().setRotation(newGhostRotations[static_cast<size_t>(step)]);
    step += 1;
  }
  if (step >= count && !playerHasFinished && !outroAlreadySwitched && isMultiplayer && time > 10) {
    if (outroVP && gameOverVP) {
      outroVP->clip = gameOverVP->clip;
      // The losing clip says why: the opponent was faster, not that lives ran out.
      outroVP->setParameter(kGameOverReasonParam, kOpponentWasFaster);
    }
    outroAlreadySwitched = true;
    engine().log().info("Outro Changed");
  }
}

void IngameManager::refactorGhost() {
  // What the car shows: a damaged stored index goes up as the bare part, so
  // every challenger can dress its ghost car (and the server keeps the run).
  CarEquipment shown = WompelCarUpdater::storedEquipment(engine().settings());
  std::string outside;
  if (GameObject* car = WompelCar.get()) shown = WompelCarUpdater::fittingVariants(*car, shown, &outside);
  const GhostEquipment e =
      withinCatalogue(GhostEquipment{shown.wheels, shown.spoiler, shown.exhaust, shown.skin}, &outside);
  if (!outside.empty()) engine().log().warn("ghost text: no variant for " + outside + ", sent as the bare part");
  ghostStringToApi = buildGhostText(ghostPositionList, ghostRotationList, e.wheels, e.spoiler, e.exhaust, e.skin);
}

void IngameManager::createGhostLists(const std::string& reply) {
  SettingsStore& store = engine().settings();
  std::string text = reply;
  if (store.getInt(keys::IsRevenge) == 1) {
    text = store.getString(keys::CurrentGhost);
    store.setInt(keys::IsRevenge, 0);
  }
  Result<Ghost> record = readGhostRecord(text);
  if (!record) throw std::runtime_error("ghost record unreadable: " + record.error());
  if (ghostIsCreated) return;
  Result<GhostTrack> track = parseGhostText(record->ghost);
  if (!track) throw std::runtime_error("ghost text unreadable: " + track.error());
  if (record->nickname.find('#') == std::string::npos) throw std::runtime_error("ghost nickname has no #");
  if (const auto& eq = track->equipment) {
    updateGhost(eq->wheels, eq->spoiler, eq->exhaust, eq->skin);
    // The challenge's clips show the opponent as its ghost looks.
    for (const Ref<VideoPlayer>* r : {&introVP, &outroVP})
      if (VideoPlayer* vp = r->get()) showCarInClip(*vp, kOpponentCarInClips, *eq);
    store.setString(keys::CurrentGhost, writeGhostRecord(*record));
  } else if (track->reload) {
    // An opponent with nothing to show: the level begins anew and asks again.
    engine().log().info("Leerer Gegner, Level wird neu geladen");
    loadThroughOverlay(engine(), engine().scenes().activeScene().name());
  }
  newGhostPositions = std::move(track->positions);
  newGhostRotations = std::move(track->rotations);
  if (Text* label = textOf(engine().findWithTag("ghostName"))) label->text = nicknameForScreen(record->nickname);
  ghosty = *record;
  ghostIsCreated = true;
}

void IngameManager::updateGhost(int32_t wheels, int32_t spoiler, int32_t exhaust, int32_t skin) {
  GameObject* g = wompelGhost.get();
  if (!g) throw std::runtime_error("no ghost car");
  auto variants = [g](int holder) -> GameObject& {
    GameObject* h = g->child(holder);
    if (!h) throw std::runtime_error("ghost car lacks child " + std::to_string(holder));
    return *h;
  };
  auto check = [](GameObject& h, int32_t index, const char* what) {
    // A holder with four children accepts 0 to 3; -1 or 4 throws.
    if (index < 0 || index >= h.childCount()) throw std::runtime_error(std::string("ghost car has no ") + what + " variant " + std::to_string(index));
  };
  // Check everything first, so a bad index leaves the look as it was.
  check(variants(1), spoiler, "spoiler");
  check(variants(2), exhaust, "exhaust");
  check(variants(3), skin, "paint");
  check(variants(4), wheels, "wheel");
  // One wheel index serves both holders, so it must exist in each.
  check(variants(5), wheels, "wheel");
  for (auto [holder, index] : {std::pair{1, spoiler}, std::pair{2, exhaust}, std::pair{3, skin}}) {
    GameObject& h = variants(holder);
    for (int i = 0; i < h.childCount(); ++i) h.child(i)->setActive(false);
    h.child(index)->setActive(true);
  }
  GameObject& front = variants(4);
  GameObject& back = variants(5);
  for (int i = 0; i < front.childCount(); ++i) {
    front.child(i)->setActive(false);
    if (GameObject* b = back.child(i)) b->setActive(false);
  }
  front.child(wheels)->setActive(true);
  back.child(wheels)->setActive(true);
}

}  // namespace wompel
