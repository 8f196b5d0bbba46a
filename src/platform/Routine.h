#pragma once
// Resumable routines on C++20 coroutines. A routine belongs to a behaviour and
// is stepped once per frame by the engine (after update, before lateUpdate).
//
//   Routine Intro::run() {
//     co_await waitSeconds(1.5f);            // scaled time; time scale 0 freezes it
//     co_await waitUntil([this] { return ready; });
//     co_await nextFrame();
//     co_await other();                      // nested: runs at once, resumes us when done
//     co_await waitFor(sceneLoad);           // anything with isDone()
//   }
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace wompel {

class Behaviour;
class Engine;
class RoutineScheduler;

struct RoutineWait {
  enum class Kind : uint8_t { None, NextFrame, Seconds, Until, Child };
  Kind kind = Kind::None;
  double until = 0;        // Seconds: scaled time
  uint64_t frame = 0;      // frame of suspension: never resumed in the same frame
  std::function<bool()> condition;
};

// Where an awaiting routine hands over to the next: a tail call (symmetric
// transfer) on the desktop. The browser build resumes the next routine by a
// plain call, since not every browser's WebAssembly has tail calls.
#if defined(__EMSCRIPTEN__)
using RoutineTransfer = void;
#else
using RoutineTransfer = std::coroutine_handle<>;
#endif

class Routine {
public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    RoutineTransfer await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    RoutineWait wait;
    Handle continuation;  // the routine awaiting this one
    Handle child;         // the routine this one awaits
    RoutineScheduler* scheduler = nullptr;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { destroy(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  Handle handle() const { return h_; }

  // Awaiting a routine runs it as a child until it first waits.
  struct ChildAwaiter;
  ChildAwaiter operator co_await() &&;

private:
  explicit Routine(Handle h) : h_(h) {}
  void destroy() {
    if (h_) {
      h_.destroy();
      h_ = {};
    }
  }
  Handle h_;
};

struct Routine::ChildAwaiter {
  Routine child;
  bool await_ready() const noexcept { return !child.valid(); }
  RoutineTransfer await_suspend(Handle parent) noexcept;
  void await_resume();
};
inline Routine::ChildAwaiter Routine::operator co_await() && { return ChildAwaiter{std::move(*this)}; }

// Identifies a started routine; stopRoutine takes it. Zero means none.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

namespace detail {
// Records what the awaiting routine waits for and suspends it.
struct WaitAwaiter {
  RoutineWait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};
struct ConditionAwaiter {
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};
}  // namespace detail

// Waits in scaled time (time scale 0 freezes it). At least until the next frame.
detail::WaitAwaiter waitSeconds(float seconds);
detail::WaitAwaiter nextFrame();
// Continues at once if the condition already holds, else tests it once per frame.
detail::ConditionAwaiter waitUntil(std::function<bool()> condition);

// Waits for anything with isDone(): a scene load, an HTTP transfer. The shared
// form keeps the operation alive; the reference form needs it to outlive the wait.
template <class T>
  requires requires(const T& t) { { t.isDone() } -> std::convertible_to<bool>; }
detail::ConditionAwaiter waitFor(std::shared_ptr<T> op) {
  return detail::ConditionAwaiter{[op = std::move(op)] { return !op || op->isDone(); }};
}
template <class T>
  requires requires(const T& t) { { t.isDone() } -> std::convertible_to<bool>; }
detail::ConditionAwaiter waitFor(const T& op) {
  return detail::ConditionAwaiter{[p = &op] { return p->isDone(); }};
}

// Owns every running routine and delayed call of an engine.
class RoutineScheduler {
public:
  explicit RoutineScheduler(Engine& engine) : engine_(engine) {}
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  Engine& engine() const { return engine_; }

  // Runs the routine at once until it first waits.
  RoutineHandle start(Behaviour& owner, Routine routine);
  void stop(Behaviour& owner, RoutineHandle handle);
  void stopAll(Behaviour& owner);
  bool isRunning(RoutineHandle handle) const;
  size_t runningCount() const;

  void invoke(Behaviour& owner, std::function<void()> fn, float delaySeconds, float repeatSeconds);
  void cancelInvoke(Behaviour& owner);
  bool isInvoking(const Behaviour& owner) const;

  // Engine: resumes due routines, then runs due delayed calls.
  void step();
  // Engine: the owner is removed; its routines and delayed calls are dropped.
  void dropOwner(Behaviour& owner);
  void clear();

private:
  struct Entry {
    uint64_t id = 0;
    Behaviour* owner = nullptr;
    Routine routine;
    bool stopped = false;
  };
  struct Delayed {
    Behaviour* owner = nullptr;
    std::function<void()> fn;
    double due = 0;
    float repeat = 0;
    uint64_t frame = 0;
    bool cancelled = false;
  };

  bool ready(const Routine::promise_type& leaf) const;
  void resume(Entry& e);
  void sweep();

  Engine& engine_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<Delayed> delayed_;
  uint64_t nextId_ = 1;
  int running_ = 0;  // depth of routine bodies on the stack
  bool delayedRunning_ = false;
};

}  // namespace wompel
