#pragma once
// Removes its object once its time has run out (the crash copy of the car).
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class Destroyer : public Behaviour {
public:
  float destroyAfterSeconds = 3;  // scaled seconds, counted down every frame

  WOMPEL_COMPONENT(Destroyer)
  static void fields(FieldList<Destroyer>& f) { f.add("destroyAfterSeconds", &Destroyer::destroyAfterSeconds); }

protected:
  void update() override;

private:
  bool queued_ = false;
};

}  // namespace wompel
