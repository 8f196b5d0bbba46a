#pragma once
// Colliders: circle, box, polygon and edge chain. A collider belongs to the
// nearest Rigidbody2D on its object or up the tree; without one it is static.
// Its layer is its object's layer; its shape follows the object's world scale.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/physics/PhysicsTypes.h"

class b2Body;
class b2Fixture;

namespace wompel {

class PhysicsWorld;
class Rigidbody2D;

// Receives a collider's shapes in the collider object's local space.
class ShapeSink {
public:
  virtual ~ShapeSink() = default;
  virtual void circle(Vec2 center, float radius) = 0;
  // Any simple polygon; concave ones are split into convex parts.
  virtual void polygon(const std::vector<Vec2>& points) = 0;
  // An open chain of line segments, solid from both sides.
  virtual void chain(const std::vector<Vec2>& points) = 0;
};

class Collider2D : public Component {
public:
  ~Collider2D() override;

  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool on);
  Vec2 offset() const { return offset_; }
  // A simple material: friction (0 = ice) and bounciness (0 = none, 1 = full).
  float friction() const { return friction_; }
  float bounciness() const { return bounciness_; }

  // The body this collider belongs to, or nullptr for a static collider.
  Rigidbody2D* attachedRigidbody() const;
  int layer() const { return gameObject().layer(); }
  const std::string& tag() const { return gameObject().tag(); }
  bool compareTag(TagId tag) const { return gameObject().compareTag(tag); }
  bool compareTag(std::string_view tag) const { return gameObject().compareTag(tag); }

  // Whether this collider touches any collider on the layers of the mask, as of
  // the last physics step. Overlaps with trigger colliders do not count; a
  // trigger itself counts the solid colliders it overlaps.
  bool isTouchingLayers(unsigned layerMask = ~0u) const;
  bool isTouching(const Collider2D& other) const;
  // Whether the world point lies inside the shape (as placed at the last step).
  bool overlapPoint(Vec2 worldPoint) const;

  // In the simulation now.
  bool isSimulated() const { return !fixtures_.empty(); }

  // The shapes in object space (offset applied, before scaling).
  virtual void buildShapes(ShapeSink& sink) const = 0;

protected:
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  // Rebuilds the shapes after a setting changed.
  void shapeChanged();

  template <class T>
  static void baseFields(FieldList<T>& f) {
    f.add("isTrigger", &Collider2D::isTrigger_)
        .add("offset", &Collider2D::offset_)
        .add("friction", &Collider2D::friction_)
        .add("bounciness", &Collider2D::bounciness_);
  }

private:
  friend class PhysicsWorld;

  bool isTrigger_ = false;
  Vec2 offset_{};
  float friction_ = 0.4f;
  float bounciness_ = 0;

  PhysicsWorld* world_ = nullptr;
  Rigidbody2D* owner_ = nullptr;       // the body the fixtures sit on (nullptr: static)
  b2Body* staticBody_ = nullptr;       // hidden body of a collider without a Rigidbody2D
  std::vector<b2Fixture*> fixtures_;
  uint64_t id_ = 0;
  uint64_t syncedCount_ = 0;
  // Where the shapes were placed in the body's frame.
  Vec2 placedAt_{};
  float placedAngle_ = 0;
  Vec2 placedScale_{1, 1};
  int placedLayer_ = 0;
  bool reattach_ = false;
  bool refreshDue_ = false;  // looked at before the next step (moved, re-layered, re-attached)
  size_t slot_ = 0;          // index in the world's list of colliders
};

// The collider a Box2D fixture was made for (kept in the fixture's user data).
Collider2D* colliderOf(b2Fixture* f);

class CircleCollider2D : public Collider2D {
  WOMPEL_COMPONENT(CircleCollider2D)
public:
  static void fields(FieldList<CircleCollider2D>& f) {
    baseFields(f);
    f.add("radius", &CircleCollider2D::radius_);
  }
  float radius() const { return radius_; }
  void setRadius(float r);
  void buildShapes(ShapeSink& sink) const override;

private:
  float radius_ = 0.5f;
};

class BoxCollider2D : public Collider2D {
  WOMPEL_COMPONENT(BoxCollider2D)
public:
  static void fields(FieldList<BoxCollider2D>& f) {
    baseFields(f);
    f.add("size", &BoxCollider2D::size_);
  }
  Vec2 size() const { return size_; }
  void setSize(Vec2 s);
  void buildShapes(ShapeSink& sink) const override;

private:
  Vec2 size_{1, 1};
};

class PolygonCollider2D : public Collider2D {
  WOMPEL_COMPONENT(PolygonCollider2D)
public:
  static void fields(FieldList<PolygonCollider2D>& f) {
    baseFields(f);
    f.add("points", &PolygonCollider2D::points_);
  }
  const std::vector<Vec2>& points() const { return points_; }
  void setPoints(std::vector<Vec2> points);
  void buildShapes(ShapeSink& sink) const override;

private:
  std::vector<Vec2> points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

// A chain of points (ground lines, ramps), solid from both sides.
class EdgeCollider2D : public Collider2D {
  WOMPEL_COMPONENT(EdgeCollider2D)
public:
  static void fields(FieldList<EdgeCollider2D>& f) {
    baseFields(f);
    f.add("points", &EdgeCollider2D::points_);
  }
  const std::vector<Vec2>& points() const { return points_; }
  void setPoints(std::vector<Vec2> points);
  void buildShapes(ShapeSink& sink) const override;

private:
  std::vector<Vec2> points_{{-0.5f, 0}, {0.5f, 0}};
};

}  // namespace wompel
