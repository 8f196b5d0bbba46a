/*
 * Forwards to the engine: a changed enabled flag goes to Engine::refreshComponent, while routines
 * and delayed calls go to its scheduler with the behaviour as owner. Except for setEnabled, these
 * calls need a component that is already attached to an object.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace wompel {

Transform& Component::transform() const { return gameObject_->transform(); }
Engine& Component::engine() const { return gameObject_->engine(); }

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Before attachment only the flag is stored; cloneInto in the engine sets it at that stage.
  if (gameObject_) gameObject_->engine().refreshComponent(*this);
}

RoutineHandle Behaviour::startRoutine(Routine routine) {
  if (!gameObject().activeInHierarchy() || !isAlive()) {
    engine().log().warn("Routine not started: \"" + gameObject().name() + "\" is inactive");
    return {};
  }
  return engine().routines().start(*this, std::move(routine));
}

void Behaviour::stopRoutine(RoutineHandle handle) { engine().routines().stop(*this, handle); }
void Behaviour::stopAllRoutines() { engine().routines().stopAll(*this); }

void Behaviour::invoke(std::function<void()> fn, float delaySeconds) {
  engine().routines().invoke(*this, std::move(fn), delaySeconds, 0);
}
void Behaviour::invokeRepeating(std::function<void()> fn, float delaySeconds, float repeatSeconds) {
  // invoke passes 0 for a single call, so an interval of 0 or less becomes 0.0001 seconds to keep
  // repeating.
  engine().routines().invoke(*this, std::move(fn), delaySeconds, repeatSeconds > 0 ? repeatSeconds : 0.0001f);
}
void Behaviour::cancelInvoke() { engine().routines().cancelInvoke(*this); }
bool Behaviour::isInvoking() const { return engine().routines().isInvoking(*this); }

}  // namespace wompel
