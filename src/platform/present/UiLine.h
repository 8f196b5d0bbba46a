#pragma once
// A path drawn on a canvas: a thick line with an outline and optional dashes
// down its middle, drawn up to `reveal` of its length. The UI's counterpart of
// a ShapeRenderer line; animators draw it along its length (map roads).
#include <vector>

#include "platform/Fields.h"
#include "platform/present/Ui.h"

namespace wompel {

class UiLine : public Graphic {
public:
  std::vector<Vec2> points;  // canvas units, relative to the object's pivot
  float width = 8;           // canvas units
  Color outlineColor{0, 0, 0, 0};
  float outlineWidth = 0;    // added on each side
  Color dashColor{1, 1, 1, 0};
  float dashLength = 0;      // 0: no dashes; dashes and gaps are this long
  float dashWidth = 2;
  float reveal = 1;          // 0..1 of the length

  WOMPEL_COMPONENT(UiLine)
  static void fields(FieldList<UiLine>& f) {
    f.add("points", &UiLine::points)
        .add("width", &UiLine::width)
        .add("color", &UiLine::color)
        .add("outlineColor", &UiLine::outlineColor)
        .add("outlineWidth", &UiLine::outlineWidth)
        .add("dashColor", &UiLine::dashColor)
        .add("dashLength", &UiLine::dashLength)
        .add("dashWidth", &UiLine::dashWidth)
        .add("reveal", &UiLine::reveal)
        .add("raycastTarget", &UiLine::raycastTarget);
  }
  void drawUi(Painter& painter, RenderSystem& rs) override;
};

}  // namespace wompel
