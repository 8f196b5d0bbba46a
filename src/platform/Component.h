#pragma once
// Base of everything attached to a GameObject.
#include <string_view>

#include "platform/Ref.h"

namespace wompel {

class Behaviour;
class GameObject;
class Transform;
class Engine;
class EngineInternals;

// Declares a component's type name; registration with the TypeRegistry uses it.
#define WOMPEL_COMPONENT(Type)                                              \
public:                                                                     \
  static constexpr std::string_view staticTypeName() { return #Type; }      \
  std::string_view typeName() const override { return staticTypeName(); }

class Component : public Trackable {
public:
  Component() = default;
  ~Component() override = default;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled and on an object that is active in the hierarchy (and awake).
  bool isActiveAndEnabled() const { return live_; }
  bool awoken() const { return awoken_; }

  virtual std::string_view typeName() const { return "Component"; }
  // This component as a Behaviour, or nullptr: the frame loop and the report
  // dispatch ask it for every component, often, so it is no dynamic_cast.
  virtual Behaviour* asBehaviour() { return nullptr; }

protected:
  // Called by the engine. awake: once, when the object is first active in the
  // hierarchy (also when the component itself is disabled).
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  // Behaviours only: once, before the first update.
  virtual void start() {}
  // Called when the component or its object is removed (only if it was awake).
  virtual void onDestroy() {}

private:
  friend class GameObject;
  friend class Engine;
  friend class EngineInternals;
  friend class SceneLoader;

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool live_ = false;          // onEnable called, onDisable not yet
  bool destroyQueued_ = false;
};

}  // namespace wompel
