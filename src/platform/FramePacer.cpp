#include "platform/FramePacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace wompel {

FramePacer::Clock FramePacer::systemClock() {
  using C = std::chrono::steady_clock;
  const C::time_point origin = C::now();
#if defined(__linux__)
  // Linux lets a sleep end up to 50 us late by default, to batch wake-ups; the
  // pacer's sleeps should end when asked, so its final spin can stay short.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  return {[origin] { return std::chrono::duration<double>(C::now() - origin).count(); },
          [](double s) {
            if (s > 0) {
              std::this_thread::sleep_for(std::chrono::duration<double>(s));
              return;
            }
            // A moment of the final spin: no system call, the core told it is waiting.
            for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
              __builtin_ia32_pause();
#elif defined(__aarch64__)
              asm volatile("yield");
#endif
            }
          }};
}

FramePacer::FramePacer(Clock clock) : clock_(std::move(clock)) {}

void FramePacer::setTargetFrameRate(int fps) {
  int f = fps > 0 ? fps : -1;
  if (f == fps_) return;
  fps_ = f;
  period_ = f > 0 ? 1.0 / f : 0;
  deadline_ = -1;  // a new grid from the next frame on
}

void FramePacer::setVsync(int refreshHz, bool on) { vsyncHz_ = on && refreshHz > 0 ? refreshHz : 0; }

void FramePacer::frameStarted() {
  double now = clock_.now();
  lastStart_ = now;
  if (period_ <= 0) return;
  if (deadline_ < 0 || now > deadline_ + period_) {
    deadline_ = now + period_;  // first frame, or far behind: a new grid
  } else {
    deadline_ += period_;
  }
}

double FramePacer::wait(double blockedInPresent, bool presented) {
  if (period_ <= 0 || lastStart_ < 0) return 0;
  const double begin = clock_.now();
  double until = deadline_;
  if (vsyncHz_ > 0 && presented) {
    // The frame has just been presented on a blank. The next present must wait
    // for the blank one period later, so it must come after the blank before
    // that one: start the next frame so that even its shortest usual work ends
    // just past it. Frames up to a refresh longer than that still land right.
    const double blank = 1.0 / vsyncHz_;
    double work = begin - lastStart_ - std::max(blockedInPresent, 0.0);
    shortestWork_ = std::min(work, shortestWork_ + 0.0001);  // creeps up when frames grow
    until = begin + period_ - blank + kVsyncMargin - shortestWork_;
  }
  // The sleep ends a usual wake-up's lateness before the deadline, a short spin
  // covers the rest; a sleep that wakes later than usual makes a frame start
  // that much late, which a display does not show.
  const double margin = std::clamp(lateness_ + kMinSpinMargin / 2, kMinSpinMargin, kSpinMargin);
  double left = until - begin;
  if (left > margin) {
    const double asked = left - margin;
    const double before = clock_.now();
    clock_.sleepFor(asked);
    const double late = std::max(0.0, clock_.now() - before - asked);
    // A running mean, so one late wake-up does not keep the spin long for many frames.
    lateness_ += (std::min(late, kSpinMargin) - lateness_) * 0.1;
  }
  // After a frame that presented nothing the next start need not be exact: no spin.
  if (!presented) {
    if (const double rest = until - clock_.now(); rest > 0) clock_.sleepFor(rest);
    return clock_.now() - begin;
  }
  while (clock_.now() < until) clock_.sleepFor(0);
  return clock_.now() - begin;
}

void FrameStats::addFrame(double seconds) { times_.push_back(seconds); }

std::vector<double> FrameStats::intervalsMs(double fromSeconds) const {
  std::vector<double> out;
  if (times_.size() < 2) return out;
  const double first = times_.front();
  for (std::size_t i = 1; i < times_.size(); ++i) {
    if (times_[i] - first < fromSeconds) continue;
    out.push_back((times_[i] - times_[i - 1]) * 1000.0);
  }
  return out;
}

FrameStats::Summary FrameStats::summary(double fromSeconds) const {
  Summary s;
  std::vector<double> v = intervalsMs(fromSeconds);
  s.count = v.size();
  if (v.empty()) return s;
  double sum = 0;
  for (double x : v) {
    sum += x;
    if (x > 20.0) ++s.over20Ms;
  }
  s.meanMs = sum / static_cast<double>(v.size());
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    std::size_t i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
  };
  s.p50Ms = at(0.5);
  s.p99Ms = at(0.99);
  s.maxMs = v.back();
  return s;
}

}  // namespace wompel
