/*
 * Maintains the object tree and the components attached to each object. A parent owns its children
 * and a scene owns its roots through unique_ptr, while parent_ is a plain back pointer, so moving
 * an object means moving that one owning pointer between vectors. Setters store the new state
 * first and then tell the engine, which is skipped when nothing changed.
 */
#include "platform/GameObject.h"

#include <algorithm>

#include "platform/Behaviour.h"
#include "platform/Engine.h"
#include "platform/SceneManager.h"

namespace wompel {

GameObject::GameObject(Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() {
  // Children first, then our components: the reverse of how trees are built.
  children_.clear();
  components_.clear();
  // Reports the tag as dropped, so the engine is told about a tagged object before it is gone.
  // Untagged objects have nothing to report.
  if (tagId_ != tags::kUntagged) engine_->tagChanged(*this, tagId_, tags::kUntagged);
}

void GameObject::setLayer(int layer) {
  if (layer == layer_) return;
  layer_ = layer;
  engine_->objectChanged(*this);
}

void GameObject::setTag(TagId tag) {
  if (tag == tagId_) return;
  TagId old = tagId_;
  tagId_ = tag;
  engine_->tagChanged(*this, old, tag);
}

Scene* GameObject::scene() const {
  const GameObject* o = this;
  while (o->parent_) o = o->parent_;
  // Only roots carry scene_; setParent and adoptChild null it on children, so the answer has to
  // come from the top of the tree.
  return o->scene_;
}

GameObject* GameObject::root() {
  GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  engine_->refreshActive(*this);
}

GameObject* GameObject::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

// Walks one name per step and takes the first child that matches, without backtracking to a later
// sibling of the same name. Empty parts and "." are skipped, so "a/./b//c" visits a, b, c; ".." is
// looked up as an ordinary name. A path that leads nowhere further, such as "" or ".", gives
// nullptr rather than this object.
GameObject* GameObject::findChild(std::string_view path) const {
  const GameObject* at = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    const GameObject* next = nullptr;
    for (auto& ch : at->children_) {
      if (ch->name_ == part) {
        next = ch.get();
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
  }
  return at == this ? nullptr : const_cast<GameObject*>(at);
}

// The result starts with the root's own name, whereas findChild starts below the object it is
// called on.
std::string GameObject::path() const {
  std::string out = name_;
  for (const GameObject* p = parent_; p; p = p->parent_) out = p->name_ + "/" + out;
  return out;
}

bool GameObject::isChildOf(const GameObject& ancestor) const {
  for (const GameObject* p = parent_; p; p = p->parent_) {
    if (p == &ancestor) return true;
  }
  return false;
}

void GameObject::setParent(GameObject* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // A cycle would cut the subtree off from its scene and make the loops that climb parent_
  // endless.
  if (newParent == this || (newParent && newParent->isChildOf(*this))) {
    engine_->log().error("Cannot make \"" + name_ + "\" a child of itself or of its own child");
    return;
  }
  if (newParent && &newParent->engine() != engine_) return;
  Scene* ownScene = scene();
  // An object that loses its parent stays in the scene it was in; the active scene is only the
  // fallback.
  Scene* target = newParent ? nullptr : (ownScene ? ownScene : &engine_->scenes().activeScene());
  // Take our owning pointer out of the old owner.
  std::vector<std::unique_ptr<GameObject>>* from = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
  if (!from) {
    engine_->log().error("Cannot re-parent \"" + name_ + "\": it is not in a scene");
    return;
  }
  auto it = std::find_if(from->begin(), from->end(), [this](auto& p) { return p.get() == this; });
  if (it == from->end()) return;
  // World values are taken while the old parent still applies, because they are written back after
  // parent_ has changed.
  Vec3 worldPos = transform_.position();
  Quat worldRot = transform_.rotation();
  Vec3 worldScale = transform_.lossyScale();
  // Must be moved out before the erase, which would otherwise destroy this object in the middle of
  // its own method.
  std::unique_ptr<GameObject> self = std::move(*it);
  from->erase(it);
  parent_ = newParent;
  if (newParent) {
    scene_ = nullptr;
    persistent_ = false;
    newParent->children_.push_back(std::move(self));
  } else {
    scene_ = target;
    target->roots_.push_back(std::move(self));
  }
  if (worldPositionStays) {
    transform_.setPosition(worldPos);
    transform_.setRotation(worldRot);
    Vec3 ps = newParent ? newParent->transform().lossyScale() : Vec3{1, 1, 1};
    // World scale 6 under a parent scaled 2 gives local scale 3. A parent axis of 0 keeps the
    // world value instead of dividing by zero.
    auto d = [](float a, float b) { return b == 0 ? a : a / b; };
    transform_.setLocalScale({d(worldScale.x, ps.x), d(worldScale.y, ps.y), d(worldScale.z, ps.z)});
  }
  transform_.touch();
  engine_->refreshActive(*this);
}

// The child must not be null. Its local transform is left as it is, unlike setParent with
// worldPositionStays.
GameObject* GameObject::adoptChild(std::unique_ptr<GameObject> child) {
  GameObject* raw = child.get();
  raw->parent_ = this;
  raw->scene_ = nullptr;
  children_.push_back(std::move(child));
  engine_->refreshActive(*raw);
  return raw;
}

Component* GameObject::addComponent(std::string_view typeName) {
  const ComponentType* type = engine_->types().find(typeName);
  if (!type) {
    engine_->log().error("Unknown component type \"" + std::string(typeName) + "\"");
    return nullptr;
  }
  return attachComponent(type->create());
}

Component* GameObject::attachComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  Component* raw = component.get();
  // The back pointer and ownership are in place before refreshComponent, so the engine sees a
  // fully attached component.
  raw->gameObject_ = this;
  components_.push_back(std::move(component));
  componentsChanged();
  engine_->refreshComponent(*raw);
  return raw;
}

Component* GameObject::componentAt(int index) const {
  if (index < 0 || index >= componentCount()) return nullptr;
  return components_[static_cast<size_t>(index)].get();
}

Component* GameObject::findComponentByTypeName(std::string_view typeName) const {
  for (auto& c : components_) {
    // Components queued for destruction are passed over here, though componentAt still returns
    // them.
    if (!c->destroyQueued_ && c->typeName() == typeName) return c.get();
  }
  return nullptr;
}

const std::vector<Behaviour*>& GameObject::behaviours() const {
  // The list is rebuilt only when behavioursKnown_ is false; callers get a reference to the cache
  // itself, so a later rebuild changes what they hold.
  if (!behavioursKnown_) {
    behaviours_.clear();
    for (auto& c : components_) {
      if (Behaviour* b = c->asBehaviour(); b && !c->destroyQueued_) behaviours_.push_back(b);
    }
    behavioursKnown_ = true;
  }
  return behaviours_;
}

}  // namespace wompel
