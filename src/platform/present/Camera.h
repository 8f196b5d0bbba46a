#pragma once
// Orthographic camera. size = half the visible height in world units; the
// viewport rect (0..1 from the bottom left) lets a small second camera draw
// into a corner; cameras draw in ascending depth.
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Layers.h"
#include "platform/present/Layout.h"

namespace wompel {

class Engine;

enum class CameraClear { SolidColor, Nothing };
template <>
struct EnumNames<CameraClear> {
  static constexpr std::pair<std::string_view, CameraClear> entries[] = {{"SolidColor", CameraClear::SolidColor},
                                                                         {"Nothing", CameraClear::Nothing}};
};

class Camera : public Component {
public:
  float orthographicSize = 5;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  CameraClear clearFlags = CameraClear::SolidColor;
  Rect rect{0, 0, 1, 1};
  float depth = 0;
  int cullingMask = -1;  // layer bits the camera draws
  // Moves only the drawn picture (a shake), in world units: conversions,
  // visibility and whatever follows the camera go by its real place.
  Vec2 pictureOffset{0, 0};

  WOMPEL_COMPONENT(Camera)
  static void fields(FieldList<Camera>& f) {
    f.add("orthographicSize", &Camera::orthographicSize)
        .add("backgroundColor", &Camera::backgroundColor)
        .add("clearFlags", &Camera::clearFlags)
        .add("rect", &Camera::rect)
        .add("depth", &Camera::depth)
        .add("cullingMask", &Camera::cullingMask);
  }

  // The enabled camera on the first active object tagged "MainCamera", else nullptr.
  static Camera* main(Engine& engine);

  // Points keep their z: world z passes through, screen/viewport z is the
  // distance in front of the camera (like common engines).
  Vec3 worldToScreenPoint(Vec3 world) const;
  Vec3 screenToWorldPoint(Vec3 screen) const;
  Vec3 worldToViewportPoint(Vec3 world) const;
  Vec3 viewportToWorldPoint(Vec3 viewport) const;
  Vec3 viewportToScreenPoint(Vec3 viewport) const;
  Vec3 screenToViewportPoint(Vec3 screen) const;

  float aspect() const { return view().aspect(); }
  int pixelWidth() const { return static_cast<int>(view().pixelWidth()); }
  int pixelHeight() const { return static_cast<int>(view().pixelHeight()); }
  OrthoView view() const;
  bool sees(int layer) const { return (static_cast<unsigned>(cullingMask) & Layers::mask(layer)) != 0; }

protected:
  void onEnable() override;
  void onDisable() override;
};

}  // namespace wompel
