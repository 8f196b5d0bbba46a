#pragma once
// Steps the object's sprite through a list of pictures: a pigeon's wing beat,
// a penguin's waddle. With `whileMoving` it rests on the first picture until
// the object moves.
#include <string>
#include <vector>

#include "core/Math.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class SpriteFlipbook : public Behaviour {
public:
  std::vector<std::string> frames;  // sprite names
  float framesPerSecond = 8;
  bool whileMoving = false;

  WOMPEL_COMPONENT(SpriteFlipbook)
  static void fields(FieldList<SpriteFlipbook>& f) {
    f.add("frames", &SpriteFlipbook::frames)
        .add("framesPerSecond", &SpriteFlipbook::framesPerSecond)
        .add("whileMoving", &SpriteFlipbook::whileMoving);
  }

protected:
  void start() override;
  void update() override;

private:
  float clock_ = 0;
  Vec3 last_{};
};

}  // namespace wompel
