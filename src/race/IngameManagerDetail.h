#pragma once
// Small helpers shared by the source files of the race manager (flow and
// scoring, challenge, ghost). Not for other classes.
#include <string>
#include <string_view>

#include "platform/GameObject.h"
#include "platform/Ref.h"
#include "platform/Transform.h"
#include "platform/present/Ui.h"

namespace wompel::race_detail {

// The music under the completion and game-over screens, after their clips' stings.
inline constexpr const char* kQuietLoop = "LoopRuhig";

// The completion panel's line under the final score.
inline constexpr const char* kScoreExplanationTag = "scoreExplanation";

// The game-over clip's second line, {reason}: why the race is lost.
inline constexpr const char* kGameOverReasonParam = "reason";
inline constexpr const char* kNoLivesLeft = "Keine Leben mehr";
inline constexpr const char* kOpponentWasFaster = "Dein Gegner war schneller";

inline Text* textOf(GameObject* o) { return o ? o->getComponent<Text>() : nullptr; }
inline Button* buttonOf(GameObject* o) { return o ? o->getComponent<Button>() : nullptr; }
inline void setActive(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.get()) g->setActive(on);
}
inline GameObject* childOf(const Ref<GameObject>& o, int i) { return o ? o->child(i) : nullptr; }
inline bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// The transform of a UI object, its rectangle brought in step first: before the
// first layout pass the local position is not yet where the anchors put it, and
// that pass would undo a move made from there.
inline Transform& uiTransform(GameObject& o) {
  if (auto* rt = o.getComponent<RectTransform>()) rt->sync();
  return o.transform();
}

}  // namespace wompel::race_detail
