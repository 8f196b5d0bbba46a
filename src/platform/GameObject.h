#pragma once
// A node of the scene tree: name, tag, layer, active flag, a transform, its
// components and an ordered list of children.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Component.h"
#include "platform/Layers.h"
#include "platform/Ref.h"
#include "platform/Tags.h"
#include "platform/Transform.h"

namespace wompel {

class Engine;
class Scene;

class GameObject : public Trackable {
public:
  GameObject(Engine& engine, std::string name);
  ~GameObject() override;

  Engine& engine() const { return *engine_; }
  // The scene the object's root belongs to; nullptr while detached.
  Scene* scene() const;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tags::name(tagId_); }
  TagId tagId() const { return tagId_; }
  void setTag(std::string_view tag) { setTag(tags::intern(tag)); }
  void setTag(TagId tag);
  // Engine code compares ids (interned once, see Tags.h); the text form is for scripts.
  bool compareTag(TagId tag) const { return tagId_ == tag; }
  bool compareTag(std::string_view tag) const { return this->tag() == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  GameObject* parent() const { return parent_; }
  GameObject* root();
  int childCount() const { return static_cast<int>(children_.size()); }
  // nullptr when out of range.
  GameObject* child(int index) const;
  // A direct child by name; "a/b" walks down several levels.
  GameObject* findChild(std::string_view path) const;
  // Path from the root, "Canvas/Overlay/Lifes".
  std::string path() const;
  // nullptr makes it a root of its scene.
  void setParent(GameObject* parent, bool worldPositionStays = true);
  bool isChildOf(const GameObject& ancestor) const;

  // Lookups use dynamic_cast: a query for a base class finds its subclasses.
  template <class T>
  T* getComponent() const {
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    appendComponents(out);
    return out;
  }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (auto& ch : children_) {
      if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren(out, includeInactive);
    return out;
  }
  template <class T>
  T* getComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_) {
      if (auto* t = o->getComponent<T>()) return t;
    }
    return nullptr;
  }

  // awake runs at once when the object is active in the hierarchy, else at its
  // first activation.
  template <class T>
  T* addComponent() {
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    if constexpr (std::is_base_of_v<Behaviour, T>) raw->setCalls(T::template callsOf<T>());
    attachComponent(std::move(owned));
    return raw;
  }
  // Through the type registry; nullptr (and a log line) for an unknown type.
  Component* addComponent(std::string_view typeName);
  Component* attachComponent(std::unique_ptr<Component> component);

  int componentCount() const { return static_cast<int>(components_.size()); }
  // The behaviours on this object (not queued for removal), in order; what
  // getComponents<Behaviour>() returns, without a dynamic_cast per component.
  // Every trigger and visibility report asks for them, so the list is kept
  // until a component is added or removed. A report loop that may add or
  // remove components copies it first.
  const std::vector<Behaviour*>& behaviours() const;
  Component* componentAt(int index) const;

  // Internal (loader, copying): adds a child to an object that is not yet in a scene.
  GameObject* adoptChild(std::unique_ptr<GameObject> child);
  // The component whose registered type name is typeName (exact), or nullptr.
  Component* findComponentByTypeName(std::string_view typeName) const;

private:
  friend class Engine;
  friend class EngineInternals;
  friend class Transform;
  friend class SceneLoader;
  friend class SceneManager;

  // A component was added, queued for removal or removed.
  void componentsChanged() { behavioursKnown_ = false; }

  template <class T>
  void appendComponents(std::vector<T*>& out) const {
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) out.push_back(t);
    }
  }
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    appendComponents(out);
    for (auto& ch : children_) ch->collectInChildren(out, includeInactive);
  }

  Engine* engine_;
  std::string name_;
  TagId tagId_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyQueued_ = false;
  bool persistent_ = false;   // survives scene loads (roots only)
  Transform transform_;
  GameObject* parent_ = nullptr;
  Scene* scene_ = nullptr;    // set on roots
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  mutable std::vector<Behaviour*> behaviours_;
  mutable bool behavioursKnown_ = false;
};

}  // namespace wompel
