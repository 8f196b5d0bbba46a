#pragma once
// Gives every level marker on the map the look of the player's progress
// (locked, open, completed with its road), picks the level the map zooms to,
// and plays the unlock sequence after a level was finished for the first
// time: the road to the next level draws itself, two seconds later the next
// level opens and fades in and becomes the last selected one.
//
// The children of this object are the markers in level order; each marker's
// children are its looks: 0 locked, 1 completed, 2 open, 3 road (with an
// Animator that draws it when switched on).
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "map/LevelLoader.h"
#include "platform/present/Ui.h"

namespace wompel {


class MyAnimatorScript : public Behaviour {
public:
  static constexpr int kLocked = 0, kCompleted = 1, kOpen = 2, kRoad = 3;
  static constexpr float kRoadDrawSeconds = 2;

  Ref<LevelLoader> Ll;
  std::vector<Ref<GameObject>> levelParents;
  int32_t lastLevelCompleted = 0;
  int32_t savedCompletedAnimation = -1;
  int32_t lastLevelSelected = 0;
  Ref<Image> currentAlphaObject;

  WOMPEL_COMPONENT(MyAnimatorScript)
  static void fields(FieldList<MyAnimatorScript>& f) {
    f.add("Ll", &MyAnimatorScript::Ll)
        .add("levelParents", &MyAnimatorScript::levelParents)
        .add("lastLevelCompleted", &MyAnimatorScript::lastLevelCompleted)
        .add("savedCompletedAnimation", &MyAnimatorScript::savedCompletedAnimation)
        .add("lastLevelSelected", &MyAnimatorScript::lastLevelSelected)
        .add("currentAlphaObject", &MyAnimatorScript::currentAlphaObject);
  }

protected:
  void start() override;
  void update() override;

private:
  Routine unlockSequence(int pending, int selected);
  GameObject* look(int level, int which) const;
  void show(int level, int which, bool shown);
  void showRoad(int level, bool animated);
  void setLooks();
  void readProgress();
};

}  // namespace wompel
