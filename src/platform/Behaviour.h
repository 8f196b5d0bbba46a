#pragma once
// A component with per-frame calls, trigger reports, routines and delayed calls.
#include <functional>

#include "platform/Component.h"
#include "platform/Routine.h"
#include "platform/physics/Collider2DFwd.h"

namespace wompel {

class Behaviour : public Component {
public:
  Behaviour() = default;
  ~Behaviour() override = default;

  // Routines stop when the object is removed or deactivated, not when only the
  // behaviour is disabled. Starting one on an inactive object does nothing.
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(RoutineHandle handle);
  void stopAllRoutines();

  // Delayed calls in scaled time; dropped when the object is removed.
  void invoke(std::function<void()> fn, float delaySeconds);
  void invokeRepeating(std::function<void()> fn, float delaySeconds, float repeatSeconds);
  void cancelInvoke();
  bool isInvoking() const;

  bool started() const { return started_; }
  Behaviour* asBehaviour() override { return this; }

  // Reports from the physics and presentation systems (only while active and enabled).
  virtual void onTriggerEnter2D(Collider2D& /*other*/) {}
  virtual void onTriggerStay2D(Collider2D& /*other*/) {}
  virtual void onTriggerExit2D(Collider2D& /*other*/) {}
  virtual void onBecameVisible() {}
  virtual void onBecameInvisible() {}

protected:
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void lateUpdate() {}

private:
  friend class Engine;
  friend class EngineInternals;
  bool started_ = false;
  int updateSlot_ = -1;  // index in the engine's list of live behaviours
  int startSlot_ = -1;   // index in the engine's list of behaviours awaiting start
};

}  // namespace wompel
