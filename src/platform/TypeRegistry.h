#pragma once
// Component types by name: a factory and the declared fields of each.
// Registration is explicit (registerEngineComponents, the game's RegisterBehaviours).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"

namespace wompel {

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  FieldSet fields;
  std::function<bool(const Component&)> isInstance;  // dynamic_cast test
};

class TypeRegistry {
public:
  template <class T>
    requires std::is_base_of_v<Component, T>
  TypeRegistry& add() {
    ComponentType t;
    t.name = std::string(T::staticTypeName());
    t.create = [] {
      auto c = std::make_unique<T>();
      if constexpr (std::is_base_of_v<Behaviour, T>) c->setCalls(T::template callsOf<T>());
      return std::unique_ptr<Component>(std::move(c));
    };
    t.fields = fieldSetOf<T>();
    t.isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    addType(std::move(t));
    return *this;
  }
  // Replaces an earlier type of the same name.
  void addType(ComponentType type);

  const ComponentType* find(std::string_view name) const;
  // The registered type of a live component (by its typeName()).
  const ComponentType* typeOf(const Component& c) const { return find(c.typeName()); }
  std::vector<std::string> names() const;

private:
  std::map<std::string, ComponentType, std::less<>> types_;
};

// The engine's own component types (physics and presentation included).
void registerEngineComponents(TypeRegistry& registry);

}  // namespace wompel
