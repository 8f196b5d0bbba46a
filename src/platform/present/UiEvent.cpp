/*
 * Runs the calls that scene files attach to UI events. For each entry runUiCalls has the
 * UiSystem's method table resolve the target object, then the method key, then the component on
 * that target. A failure comes back as a text and is logged as a warning, and the loop goes on, so
 * one broken entry does not stop the entries after it.
 */
#include "platform/present/UiEvent.h"

#include "platform/Engine.h"
#include "platform/present/UiSystem.h"

namespace wompel {

bool UiMethods::has(std::string_view component, std::string_view method) const {
  return table_.find(std::string(component) + "." + std::string(method)) != table_.end();
}

bool UiMethods::call(const UiCall& call, const std::any* dynamicValue, std::string& error) const {
  GameObject* target = call.target.get();
  if (!target) {
    error = "the call's target object is missing";
    return false;
  }
  // Panels are switched from buttons without a behaviour of their own.
  if (call.component == "GameObject" && call.method == "setActive") {
    // A fixed Bool or Int argument wins over the control's own bool, and without either the object
    // is switched on: Int 0 hides it, while a Text argument with a null dynamicValue shows it.
    target->setActive(call.arg.kind == UiArg::Kind::Bool ? call.arg.b
                      : call.arg.kind == UiArg::Kind::Int ? call.arg.i != 0
                      : dynamicValue && dynamicValue->type() == typeid(bool) ? std::any_cast<bool>(*dynamicValue)
                                                                            : true);
    return true;
  }
  auto it = table_.find(call.component + "." + call.method);
  if (it == table_.end()) {
    error = "no method " + call.component + "." + call.method + " is registered for UI calls";
    return false;
  }
  Component* c = target->findComponentByTypeName(call.component);
  if (!c) {
    error = "object \"" + target->path() + "\" has no " + call.component;
    return false;
  }
  it->second(*c, call.arg, dynamicValue);
  return true;
}

namespace detail {
void runUiCalls(Engine& engine, const std::vector<UiCall>& calls, const std::any* dynamicValue) {
  auto* ui = engine.system<UiSystem>();
  for (const UiCall& c : calls) {
    std::string error;
    if (!ui) error = "the UI system is not installed";
    else if (ui->methods().call(c, dynamicValue, error)) continue;
    engine.log().warn("UI call " + c.component + "." + c.method + " skipped: " + error);
  }
}
}  // namespace detail

}  // namespace wompel
