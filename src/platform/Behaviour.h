#pragma once
// A component with per-frame calls, trigger reports, routines and delayed calls.
#include <cstdint>
#include <functional>
#include <type_traits>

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

  // Which of update, fixedUpdate and lateUpdate a class has of its own: the
  // frame loop calls only those (most behaviours of a level, pickups and
  // zones, answer trigger reports only). Set where the class is known
  // (addComponent<T>, the type registry); unknown means all three.
  enum Calls : uint8_t { kCallsUpdate = 1, kCallsFixedUpdate = 2, kCallsLateUpdate = 4, kCallsAll = 7 };
  template <class T>
  static constexpr uint8_t callsOf();
  void setCalls(uint8_t calls) { calls_ = calls; }
  uint8_t calls() const { return calls_; }

protected:
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void lateUpdate() {}

private:
  friend class Engine;
  friend class EngineInternals;
  uint8_t calls_ = kCallsAll;
  bool started_ = false;
  int updateSlot_ = -1;  // index in the engine's list of live behaviours
  int startSlot_ = -1;   // index in the engine's list of behaviours awaiting start
};

namespace detail {
// Derived from T, so it may name T's protected calls; &Probe::update has the
// type of the class that declares the update found, Behaviour's unless T (or a
// base between) has one.
template <class T>
struct BehaviourCallsProbe : T {
  static constexpr uint8_t calls() {
    using Plain = void (Behaviour::*)();
    uint8_t c = 0;
    if (!std::is_same_v<decltype(&BehaviourCallsProbe::update), Plain>) c |= Behaviour::kCallsUpdate;
    if (!std::is_same_v<decltype(&BehaviourCallsProbe::fixedUpdate), Plain>) c |= Behaviour::kCallsFixedUpdate;
    if (!std::is_same_v<decltype(&BehaviourCallsProbe::lateUpdate), Plain>) c |= Behaviour::kCallsLateUpdate;
    return c;
  }
};
}  // namespace detail

template <class T>
constexpr uint8_t Behaviour::callsOf() {
  if constexpr (std::is_final_v<T>) {
    return kCallsAll;
  } else {
    return detail::BehaviourCallsProbe<T>::calls();
  }
}

}  // namespace wompel
