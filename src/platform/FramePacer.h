#pragma once
// Paces a frame loop to a target frame rate.
//
// Timer pacing: frame starts sit on a fixed grid of 1/fps, so wake-up latency
// never adds up (a plain sleep of one period after each frame runs slow). The
// wait sleeps until shortly before the deadline and yields for the last bit,
// spins for the last bit, which keeps starts within a fraction of a
// millisecond of the grid. How shortly before follows how late the sleeps
// usually wake (a running mean, at most kSpinMargin): the spin is pure CPU, so
// a sleep that wakes later than that starts its frame late instead of every
// frame spinning for the worst case. A frame later than a whole period
// starts a new grid instead of rushing frames to catch up.
//
// Vsync pacing: when the display refreshes at a whole multiple of the target
// rate, presenting waits for the vertical blank. The pacer then starts each
// frame so that its present comes after the blanks it must skip and waits for
// the one it is due on, so the picture neither tears nor judders. A frame that
// presented nothing (a still screen) waits for the timer's grid instead, and
// only sleeps: when its successor starts a fraction of a millisecond late
// nobody sees it, and the spin would be most of a still frame's CPU.
#include <cstdint>
#include <functional>
#include <vector>

namespace wompel {

class FramePacer {
public:
  struct Clock {
    std::function<double()> now;           // seconds, monotonic
    std::function<void(double)> sleepFor;  // seconds; may sleep longer
  };
  static Clock systemClock();

  explicit FramePacer(Clock clock = systemClock());

  // fps <= 0: no pacing (wait() returns at once).
  void setTargetFrameRate(int fps);
  int targetFrameRate() const { return fps_; }
  // True when a display of refreshHz paces fps by its vertical blank alone.
  static bool vsyncPaces(int fps, int refreshHz) { return fps > 0 && refreshHz > 0 && refreshHz % fps == 0; }
  // The display's refresh and whether presenting waits for its blank (0: unknown, timer pacing).
  void setVsync(int refreshHz, bool on);
  bool usesVsync() const { return vsyncHz_ > 0; }

  // Waits until the next frame is due. Returns the seconds waited. With vsync,
  // pass how long the present of the frame just ended waited for the blank, and
  // whether it presented at all.
  double wait(double blockedInPresent = 0, bool presented = true);
  // Call at the start of every frame (after wait and the present that ended the last one).
  void frameStarted();

  // Seconds the coarse sleep stops before a deadline at most; a spin covers the rest.
  static constexpr double kSpinMargin = 0.0003;
  // ... and at least.
  static constexpr double kMinSpinMargin = 0.00005;
  // How late the recent sleeps woke (seconds), which sets the margin.
  double sleepLateness() const { return lateness_; }
  // Vsync: how far past the skipped blank the shortest frame's present comes.
  static constexpr double kVsyncMargin = 0.0005;

private:
  Clock clock_;
  int fps_ = -1;
  int vsyncHz_ = 0;
  double period_ = 0;
  double deadline_ = -1;    // start of the next frame on the grid
  double lastStart_ = -1;
  double shortestWork_ = 1;  // vsync: a slowly rising minimum of recent frame lengths
  double lateness_ = kSpinMargin;  // a running mean of how late sleeps woke
};

// Frame intervals of a run (the times frames were presented): mean,
// percentiles and the long frames.
class FrameStats {
public:
  void addFrame(double presentedAtSeconds);
  std::size_t frames() const { return times_.size(); }
  // Intervals in milliseconds, skipping those that end before `fromSeconds` after the first frame.
  std::vector<double> intervalsMs(double fromSeconds = 0) const;
  struct Summary {
    std::size_t count = 0;
    double meanMs = 0, p50Ms = 0, p99Ms = 0, maxMs = 0;
    std::size_t over20Ms = 0;
  };
  Summary summary(double fromSeconds = 0) const;
  const std::vector<double>& times() const { return times_; }

private:
  std::vector<double> times_;
};

}  // namespace wompel
