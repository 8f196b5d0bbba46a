#pragma once
// A pickup on the track: bottle (points and a sound), hop cone (double points)
// or bottle opener (one more life). It disappears when the car touches it.
#include <cstdint>

#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class Collectible : public Behaviour {
public:
  bool isBottle = false;
  bool isHopfendolde = false;
  bool isBottleopener = false;
  int32_t value = 10;  // a bottle's points; a hop cone gives twice this

  WOMPEL_COMPONENT(Collectible)
  static void fields(FieldList<Collectible>& f) {
    f.add("isBottle", &Collectible::isBottle)
        .add("isHopfendolde", &Collectible::isHopfendolde)
        .add("isBottleopener", &Collectible::isBottleopener)
        .add("value", &Collectible::value);
  }

  void onTriggerEnter2D(Collider2D& other) override;

private:
  bool taken_ = false;  // both car colliders may enter in one step
};

}  // namespace wompel
