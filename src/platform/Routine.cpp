/*
 * Runs coroutines and delayed calls on behalf of behaviours, advanced by step(). An awaiter
 * records what to wait for in the promise of the innermost coroutine; resume follows the child
 * links down to that leaf and continues it once ready() agrees. Awaiting another routine links the
 * two, and the child's end unlinks them and hands control straight back. Stopping only marks an
 * entry: sweep frees it when running_ is zero, that is, when no routine body is on the stack.
 */
#include "platform/Routine.h"

#include <algorithm>

#include "platform/Engine.h"

namespace wompel {

namespace {
#if defined(__EMSCRIPTEN__)
// Here the next coroutine is resumed as a nested call, so the stack grows with each transfer until
// one of them waits.
void transferTo(std::coroutine_handle<> next) noexcept { next.resume(); }
void transferNowhere() noexcept {}
#else
std::coroutine_handle<> transferTo(std::coroutine_handle<> next) noexcept { return next; }
std::coroutine_handle<> transferNowhere() noexcept { return std::noop_coroutine(); }
#endif
}  // namespace

RoutineTransfer Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  Handle parent = h.promise().continuation;
  if (!parent) return transferNowhere();
  // Without this the walk in resume would still end at the finished child, and a wait kind left at
  // Child would keep ready() false.
  parent.promise().child = {};
  parent.promise().wait = {};
  return transferTo(parent);  // the awaiting routine goes on at once
}

RoutineTransfer Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
  Handle c = child.handle();
  c.promise().continuation = parent;
  // Passed down at each level, so a wait in a nested routine can also read the engine's clock.
  c.promise().scheduler = parent.promise().scheduler;
  parent.promise().child = c;
  parent.promise().wait = {};
  parent.promise().wait.kind = RoutineWait::Kind::Child;
  return transferTo(c);  // the child runs until it first waits
}

void Routine::ChildAwaiter::await_resume() {
  // A child's exception climbs one awaiting routine at a time; if none catches it, the root's
  // promise holds it and resume logs it.
  if (child.valid() && child.handle().promise().error) std::rethrow_exception(child.handle().promise().error);
}

namespace detail {

void WaitAwaiter::await_suspend(Routine::Handle h) {
  auto& p = h.promise();
  p.wait = std::move(wait);
  if (p.scheduler) {
    Time& t = p.scheduler->engine().time();
    p.wait.frame = t.frameCount();
    // until arrives as a duration and becomes a deadline: waitSeconds(0.5) at time 12 gives 12.5.
    // Because of the frame number stored above, even a wait of zero seconds lasts until a later
    // frame.
    if (p.wait.kind == RoutineWait::Kind::Seconds) p.wait.until += t.time();
  }
}

void ConditionAwaiter::await_suspend(Routine::Handle h) {
  auto& p = h.promise();
  p.wait = {};
  p.wait.kind = RoutineWait::Kind::Until;
  p.wait.condition = std::move(condition);
  if (p.scheduler) p.wait.frame = p.scheduler->engine().time().frameCount();
}

}  // namespace detail

namespace {
detail::WaitAwaiter makeWait(RoutineWait::Kind kind, double seconds) {
  detail::WaitAwaiter a;
  a.wait.kind = kind;
  a.wait.until = seconds;
  return a;
}
}  // namespace

detail::WaitAwaiter waitSeconds(float seconds) { return makeWait(RoutineWait::Kind::Seconds, seconds); }
detail::WaitAwaiter nextFrame() { return makeWait(RoutineWait::Kind::NextFrame, 0); }

detail::ConditionAwaiter waitUntil(std::function<bool()> condition) {
  if (!condition) condition = [] { return true; };
  return detail::ConditionAwaiter{std::move(condition)};
}

RoutineScheduler::~RoutineScheduler() { clear(); }

namespace {
// Frame times are floats summed into a double; a wait of 0.1 s must end after
// five frames of 0.02 s although the float sum falls a hair short.
constexpr double kTimeSlack = 1e-6;

std::string ownerName(Behaviour& b) {
  return "\"" + b.gameObject().name() + "\" (" + std::string(b.typeName()) + ")";
}
}  // namespace

bool RoutineScheduler::ready(const Routine::promise_type& leaf) const {
  const Time& t = engine_.time();
  const RoutineWait& w = leaf.wait;
  bool laterFrame = t.frameCount() > w.frame;
  switch (w.kind) {
    case RoutineWait::Kind::None: return true;
    case RoutineWait::Kind::NextFrame: return laterFrame;
    case RoutineWait::Kind::Seconds: return laterFrame && t.time() + kTimeSlack >= w.until;
    // The condition is not called in the frame where the wait began, so one that is already true
    // still costs a frame.
    case RoutineWait::Kind::Until: return laterFrame && (!w.condition || w.condition());
    case RoutineWait::Kind::Child: return false;
  }
  return false;
}


void RoutineScheduler::resume(Entry& e) {
  Routine::Handle leaf = e.routine.handle();
  while (leaf.promise().child) leaf = leaf.promise().child;
  if (!ready(leaf.promise())) return;
  leaf.resume();
  if (e.routine.done()) {
    e.stopped = true;
    if (e.routine.handle().promise().error) {
      try {
        std::rethrow_exception(e.routine.handle().promise().error);
      } catch (const std::exception& ex) {
        engine_.log().error("Routine of " + ownerName(*e.owner) + " failed: " + ex.what());
      } catch (...) {
        engine_.log().error("Routine of " + ownerName(*e.owner) + " failed");
      }
    }
  }
}

RoutineHandle RoutineScheduler::start(Behaviour& owner, Routine routine) {
  if (!routine.valid() || routine.done()) return {};
  routine.handle().promise().scheduler = this;
  auto entry = std::make_unique<Entry>();
  entry->id = nextId_++;
  entry->owner = &owner;
  entry->routine = std::move(routine);
  // Entries are held by pointer, so e stays valid when the routine body starts others and entries_
  // reallocates.
  Entry& e = *entry;
  entries_.push_back(std::move(entry));
  ++running_;
  resume(e);
  --running_;
  // The id is copied before sweep, which frees the entry if the routine already finished in its
  // first stretch.
  RoutineHandle h{e.id};
  sweep();
  return h;
}

void RoutineScheduler::stop(Behaviour& owner, RoutineHandle handle) {
  for (auto& e : entries_) {
    // Both id and owner must match, so a behaviour cannot stop another's routine with its handle.
    if (e->id == handle.id && e->owner == &owner) e->stopped = true;
  }
  sweep();
}

void RoutineScheduler::stopAll(Behaviour& owner) {
  for (auto& e : entries_) {
    if (e->owner == &owner) e->stopped = true;
  }
  sweep();
}

bool RoutineScheduler::isRunning(RoutineHandle handle) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](auto& e) { return e->id == handle.id && !e->stopped; });
}

size_t RoutineScheduler::runningCount() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return !e->stopped; }));
}

void RoutineScheduler::sweep() {
  // Frames are only destroyed while no routine body is on the stack; they go
  // out of the list first, so a destructor that stops routines finds a sound list.
  if (running_ > 0) return;
  std::vector<std::unique_ptr<Entry>> dead;
  for (auto& e : entries_) {
    if (e->stopped) dead.push_back(std::move(e));
  }
  if (dead.empty()) return;
  std::erase_if(entries_, [](auto& e) { return !e; });
  dead.clear();
}

void RoutineScheduler::invoke(Behaviour& owner, std::function<void()> fn, float delaySeconds, float repeatSeconds) {
  if (!fn) return;
  Delayed d;
  d.owner = &owner;
  d.fn = std::move(fn);
  d.due = engine_.time().time() + std::max(delaySeconds, 0.0f);
  d.repeat = repeatSeconds;
  // The call waits for a later frame even with a zero or negative delay.
  d.frame = engine_.time().frameCount();
  delayed_.push_back(std::move(d));
}

void RoutineScheduler::cancelInvoke(Behaviour& owner) {
  for (auto& d : delayed_) {
    if (d.owner == &owner) d.cancelled = true;
  }
}

bool RoutineScheduler::isInvoking(const Behaviour& owner) const {
  return std::any_of(delayed_.begin(), delayed_.end(), [&](auto& d) { return d.owner == &owner && !d.cancelled; });
}

void RoutineScheduler::step() {
  ++running_;
  // The count is fixed up front: routines started by these bodies already ran their first stretch
  // in start and are next looked at in the following step.
  for (size_t i = 0, n = entries_.size(); i < n; ++i) {
    Entry& e = *entries_[i];
    if (e.stopped) continue;
    if (!e.owner->isAlive()) {
      e.stopped = true;
      continue;
    }
    resume(e);
  }
  --running_;
  sweep();

  if (delayed_.empty()) return;
  const Time& t = engine_.time();
  delayedRunning_ = true;
  // The size is read again each round, but calls added meanwhile carry the current frame number
  // and are skipped.
  for (size_t i = 0; i < delayed_.size(); ++i) {
    Delayed& d = delayed_[i];
    if (d.cancelled || !d.owner->isAlive() || t.frameCount() <= d.frame || t.time() + kTimeSlack < d.due) continue;
    // Moved out before the call, because growth of delayed_ would otherwise relocate the function
    // while it runs.
    auto fn = std::move(d.fn);
    // Marked before the call, so isInvoking no longer counts a one-shot call from inside its own
    // function.
    if (delayed_[i].repeat <= 0) delayed_[i].cancelled = true;
    fn();  // may add delayed calls: delayed_ can grow, so index again afterwards
    Delayed& after = delayed_[i];
    // The function may have cancelled itself through cancelInvoke; then it is not armed again.
    if (!after.cancelled) {
      after.fn = std::move(fn);
      // Counted from the old deadline, so lateness does not add up: due 1.0, repeat 0.5, run at
      // 1.02 gives 1.5, not 1.52.
      after.due += after.repeat;
    }
  }
  delayedRunning_ = false;
  std::erase_if(delayed_, [](const Delayed& d) { return d.cancelled; });
}

// Entries and delayed calls keep plain pointers to their owner, and step() reads through them, so
// this has to run before the owner's memory goes.
void RoutineScheduler::dropOwner(Behaviour& owner) {
  stopAll(owner);
  cancelInvoke(owner);
  // During the loop in step() erasing would shift elements under its index, so the calls stay
  // marked and step() erases them at its end.
  if (!delayedRunning_) std::erase_if(delayed_, [&](const Delayed& d) { return d.owner == &owner; });
}

void RoutineScheduler::clear() {
  for (auto& e : entries_) e->stopped = true;
  int saved = running_;
  running_ = 0;
  sweep();
  running_ = saved;
  delayed_.clear();
}

}  // namespace wompel
