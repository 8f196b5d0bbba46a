#pragma once
// What an Engine::ObjectWatcher heard since it last looked: the objects that
// moved or changed layer (each once in a row). Past a bound (code that moves
// things thousands of times between two looks) it only keeps "everything".
#include <vector>

#include "platform/GameObject.h"
#include "platform/Ref.h"

namespace wompel {

// Calls visit(object) for `root` and every object below it.
template <class Visit>
void forEachInTree(const GameObject& root, Visit visit) {
  std::vector<const GameObject*> stack{&root};
  while (!stack.empty()) {
    const GameObject* at = stack.back();
    stack.pop_back();
    visit(*at);
    for (int i = 0; i < at->childCount(); ++i) stack.push_back(at->child(i));
  }
}

class MovedObjects {
public:
  static constexpr size_t kMaxKept = 4096;

  void note(GameObject& object) {
    if (everything_ || (!moved_.empty() && moved_.back().get() == &object)) return;
    if (moved_.size() >= kMaxKept) {
      everything_ = true;
      moved_.clear();
      return;
    }
    moved_.emplace_back(&object);
  }

  // True once when more moved than was kept: the caller looks at all it has.
  bool takeEverything() {
    bool all = everything_;
    everything_ = false;
    return all;
  }

  // Calls visit(object) for every object below (and at) a noted one that is
  // still there, then forgets them.
  template <class Visit>
  void takeTrees(Visit visit) {
    for (Ref<GameObject>& ref : moved_)
      if (GameObject* o = ref.get()) forEachInTree(*o, visit);
    moved_.clear();
  }

private:
  std::vector<Ref<GameObject>> moved_;
  bool everything_ = false;
};

}  // namespace wompel
