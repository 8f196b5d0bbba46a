/*
 * Shows stored progress on the level markers, which are this object's children in level order.
 * start() reads the progress, puts every marker into a plain locked or unlocked state and starts
 * unlockSequence(), which focuses the map, plays the road of a newly completed level if one is
 * pending, and ends in setLooks() for the final state. update() then fades in the open level's
 * image that setLooks() left transparent.
 */
#include "map/MyAnimatorScript.h"

#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "map/LevelLoader.h"
#include "platform/Engine.h"
#include "platform/present/Animator.h"
#include "platform/present/Ui.h"

namespace wompel {

namespace {
constexpr int kLastLevel = kLevelCount - 1;
}

// Stored progress as the race leaves it; damaged values are brought into
// range with a log line, so the map always shows the brewery open.
void MyAnimatorScript::readProgress() {
  SettingsStore& store = engine().settings();
  Log& log = engine().log();
  int32_t highest = store.getInt(keys::HighestLevelCompleted);
  if (highest < -1 || highest > kLastLevel) {
    log.warn("MyAnimatorScript: stored highest completed level " + std::to_string(highest) + " is out of range");
    highest = highest < -1 ? -1 : kLastLevel;
  }
  int32_t pending = store.getInt(keys::HighestLevelCompletedAnimation);
  // -1 means no unlock is waiting; any other value must name a completed level, so with highest 2
  // only 0 to 2 pass.
  if (pending != -1 && (pending < 0 || pending > highest)) {
    log.warn("MyAnimatorScript: stored pending unlock " + std::to_string(pending) + " does not fit the progress; dropped");
    pending = -1;
    store.setInt(keys::HighestLevelCompletedAnimation, -1);
  }
  // Serves as both the number of completed levels and the index of the open one: highest 2 gives
  // 3, so markers 0 to 2 are completed, 3 is open and later ones are locked.
  lastLevelCompleted = highest + 1;
  savedCompletedAnimation = pending;
  lastLevelSelected = store.getInt(keys::LastLevelSelected);
}

void MyAnimatorScript::start() {
  readProgress();
  levelParents.clear();
  for (int i = 0; i < gameObject().childCount(); ++i) levelParents.emplace_back(gameObject().child(i));
  if (levelParents.size() != static_cast<std::size_t>(kLevelCount))
    engine().log().warn("MyAnimatorScript: " + std::to_string(levelParents.size()) + " level markers instead of " +
                        std::to_string(kLevelCount));
  const int n = static_cast<int>(levelParents.size());
  for (int i = 0; i < n; ++i) {
    show(i, kLocked, true);
    show(i, kCompleted, false);
    show(i, kOpen, false);
    show(i, kRoad, false);
  }
  // The newest completed level's road is held back for unlockSequence() and setLooks(): with three
  // levels completed, roads 0 and 1 appear here and road 2 does not.
  for (int i = 0; i < n; ++i) {
    if (i >= lastLevelCompleted) continue;
    show(i, kLocked, false);
    if (i >= 1) showRoad(i - 1, false);
  }
  // After readProgress() the pending level cannot exceed lastLevelCompleted - 1, so only the
  // newest completed level gets its road animated.
  const int pending = savedCompletedAnimation >= lastLevelCompleted - 1 ? savedCompletedAnimation : -1;
  startRoutine(unlockSequence(pending, lastLevelSelected));
}

Routine MyAnimatorScript::unlockSequence(int pending, int selected) {
  // The map follows the unlock unless an earlier level was selected: pending 2 with selected 2
  // focuses level 3, with selected 1 it stays on 1.
  const int focus = pending == -1 || pending > selected ? selected : pending + 1;
  if (LevelLoader* l = Ll.get()) l->setFocusPosition(focus);
  else engine().log().warn("MyAnimatorScript: no LevelLoader to focus the map");
  if (pending != -1) {
    showRoad(pending, true);
    co_await waitSeconds(kRoadDrawSeconds);
    SettingsStore& store = engine().settings();
    // Stored only after the wait, so a sequence that ends early leaves the unlock pending for the
    // next start().
    store.setInt(keys::LastLevelSelected, pending + 1);
    store.setInt(keys::HighestLevelCompletedAnimation, -1);
  }
  setLooks();
}

void MyAnimatorScript::setLooks() {
  const int n = static_cast<int>(levelParents.size());
  for (int i = 0; i < n; ++i) {
    if (i > lastLevelCompleted) {
      show(i, kLocked, true);
      show(i, kCompleted, false);
      show(i, kOpen, false);
    } else if (i < lastLevelCompleted) {
      show(i, kLocked, false);
      show(i, kCompleted, true);
      show(i, kOpen, false);
      show(i, kRoad, true);
      // With no unlock pending, the newest road first appears in this pass; turning its Animator
      // off keeps it from being drawn again by animation.
      if (savedCompletedAnimation == -1)
        if (GameObject* road = look(i, kRoad))
          if (auto* a = road->getComponent<Animator>()) a->setEnabled(false);
    } else {
      show(i, kLocked, false);
      show(i, kCompleted, false);
      show(i, kOpen, true);
      GameObject* open = look(i, kOpen);
      currentAlphaObject = open ? open->getComponent<Image>() : nullptr;
      // Starts the fade: update() adds the frame time until alpha reaches 1, about one second.
      // With all levels completed no marker gets here and nothing fades.
      if (Image* img = currentAlphaObject.get()) img->color.a = 0;
    }
  }
}

void MyAnimatorScript::update() {
  if (Image* img = currentAlphaObject.get(); img && img->color.a < 1) img->color.a += engine().time().deltaTime();
}

GameObject* MyAnimatorScript::look(int level, int which) const {
  if (level < 0 || level >= static_cast<int>(levelParents.size())) return nullptr;
  GameObject* marker = levelParents[static_cast<std::size_t>(level)].get();
  return marker ? marker->child(which) : nullptr;
}

void MyAnimatorScript::show(int level, int which, bool shown) {
  if (GameObject* o = look(level, which)) {
    o->setActive(shown);
  } else if (shown) {
    // Hiding a child that does not exist passes silently; only a failed attempt to show one is
    // logged.
    engine().log().warn("MyAnimatorScript: level marker " + std::to_string(level) + " has no look " +
                        std::to_string(which));
  }
}

// The road from a level to the next: drawn by its animation, or at once.
void MyAnimatorScript::showRoad(int level, bool animated) {
  GameObject* road = look(level, kRoad);
  if (!road) {
    engine().log().warn("MyAnimatorScript: level marker " + std::to_string(level) + " has no road");
    return;
  }
  if (auto* a = road->getComponent<Animator>()) a->setEnabled(animated);
  road->setActive(true);
}

}  // namespace wompel
