/*
 * Keeps component types in a map ordered by name and fills it with the physics and presentation
 * types on request.
 */
#include "platform/TypeRegistry.h"

#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"

namespace wompel {

void TypeRegistry::addType(ComponentType type) {
  // The key needs its own copy, since the same call moves type, name included, into the value.
  std::string name = type.name;
  types_.insert_or_assign(std::move(name), std::move(type));
}

const ComponentType* TypeRegistry::find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

std::vector<std::string> TypeRegistry::names() const {
  std::vector<std::string> out;
  for (auto& [name, t] : types_) out.push_back(name);
  return out;
}

void registerEngineComponents(TypeRegistry& registry) {
  registerPhysicsComponents(registry);
  registerPresentationComponents(registry);
}

}  // namespace wompel
