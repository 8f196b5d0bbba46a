#pragma once
// Drag panning of the zoomed-in level map with a finger or the mouse (and the
// arrow keys on a desktop). A drag that would uncover the view's edge is
// refused whole; the map's position stays inside fixed ranges; nothing moves
// while the pointer is over a panel on top of the map or the map is not
// zoomed in far enough.
//
// Positions and corners are in canvas units from the canvas's bottom-left
// corner (the map scene's canvas has the 1024x576 reference of targetSize).
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "map/LevelLoader.h"
#include "platform/present/Ui.h"

namespace wompel {

class UiMethods;

class MapMovement : public Behaviour {
public:
  static constexpr float kMinX = -1511, kMaxX = 1516.854f, kMinY = -1439.305f, kMaxY = 1460.116f;
  // The map's top-right corner must stay beyond this point, its bottom-left below (0, 0).
  static constexpr Vec2 kViewTopRight{630, 555};
  // Canvas units an arrow key moves the map per second.
  static constexpr float kKeyPanSpeed = 600;

  float moveSpeed = 0.5f;
  Vec2 lastMousePointVector;
  Ref<RectTransform> myRect;
  Vec3 normalScale{1, 1, 1};
  Ref<LevelLoader> ll;
  Vec2 targetSize{1024, 576};
  Vec2 touchDeltaPosition;
  Vec2 corners[4];  // bottom-left, top-left, top-right, bottom-right
  bool isOnPanel = false;

  WOMPEL_COMPONENT(MapMovement)
  static void fields(FieldList<MapMovement>& f) {
    f.add("moveSpeed", &MapMovement::moveSpeed)
        .add("lastMousePointVector", &MapMovement::lastMousePointVector)
        .add("myRect", &MapMovement::myRect)
        .add("normalScale", &MapMovement::normalScale)
        .add("ll", &MapMovement::ll)
        .add("targetSize", &MapMovement::targetSize)
        .add("touchDeltaPosition", &MapMovement::touchDeltaPosition)
        .add("isOnPanel", &MapMovement::isOnPanel);
  }
  static void registerMethods(UiMethods& methods);

  void setIsOnPanel(bool fruse) { isOnPanel = fruse; }
  bool mapStillInBounds(float deltaX, float deltaY);

  // The map's position in canvas units from the canvas's bottom-left corner.
  Vec2 mapPosition() const;
  void setMapPosition(Vec2 canvasPoint);
  // True when the map is zoomed in far enough to pan.
  bool panningAllowed() const;

protected:
  void awake() override;
  void start() override;
  void update() override;

private:
  Vec2 toReference(Vec2 screenDelta) const;
  bool moveBy(Vec2 delta, float fraction);
  void keyboardPan();
};

}  // namespace wompel
