/*
 * Checks an uploaded run by driving it again from its recorded inputs and comparing the outcome
 * with what was claimed. verifyRun does one such check, with the costly replay after the tests
 * that need none. EngineRunVerifier runs these checks on a fixed set of worker threads: verify
 * queues a job and blocks its caller until the verdict is there, or answers busy at once when the
 * queue is full or closing.
 */
#include "verify/RunVerification.h"

#include <cmath>
#include <future>
#include <sstream>

#include "server/RunCheck.h"
#include "app/RaceReplay.h"

namespace wompel {

namespace {

using server::RunVerdict;

constexpr std::int64_t kFramesPerSample = 20;   // a 1000 Hz screen over 50 Hz steps
constexpr std::int64_t kFramesBeside = 60000;    // outro and ten minutes of pause at 100 Hz

// The workshop's catalogue: wheels 0 to 2, spoiler, exhaust and paint 0 to 3.
bool inCatalogue(const GhostEquipment& e) {
  return e.wheels >= 0 && e.wheels <= 2 && e.spoiler >= 0 && e.spoiler <= 3 && e.exhaust >= 0 && e.exhaust <= 3 &&
         e.skin >= 0 && e.skin <= 3;
}

std::string at(const Vec3& p) {
  std::ostringstream s;
  s.precision(7);
  s << "(" << p.x << ", " << p.y << ")";
  return s.str();
}

// Where the upload leaves the re-run's track, for the reason.
std::string firstDifference(const GhostTrack& rerun, const GhostTrack& upload) {
  const size_t n = std::min(rerun.positions.size(), upload.positions.size());
  // Samples are compared exactly, with no tolerance, over the length both tracks share. Rotations
  // are read by the same index, so each track needs as many of them as positions.
  for (size_t i = 0; i < n; ++i) {
    if (!(rerun.positions[i] == upload.positions[i]) || !(rerun.rotations[i] == upload.rotations[i])) {
      return "sample " + std::to_string(i) + " is at " + at(upload.positions[i]) + ", the re-run at " +
             at(rerun.positions[i]);
    }
  }
  if (rerun.positions.size() != upload.positions.size()) {
    return "the run has " + std::to_string(upload.positions.size()) + " samples, the re-run " +
           std::to_string(rerun.positions.size());
  }
  // All samples agree here, so the difference lies elsewhere in the text.
  return "the ghost text is not written as the game writes it";
}

}  // namespace

RunVerdict verifyRun(const std::string& assetDir, const std::string& scene, std::string_view ghost,
                     std::string_view inputsText, std::int64_t points) {
  const Result<RaceInputs> inputs = parseRaceInputs(inputsText);
  if (!inputs) return RunVerdict::refused(inputs.error());
  if (inputs->devKeys) return RunVerdict::refused("the run used the development keys");
  const Result<GhostTrack> upload = parseGhostText(ghost);
  if (!upload) return RunVerdict::refused("ghost text unreadable: " + upload.error());
  // A re-run costs its frames: a record of many more frames than the track
  // has steps (a fast screen, the outro, pauses of up to ten minutes) is none.
  const auto steps = static_cast<std::int64_t>(upload->positions.size());
  // For 1000 samples the limit is 20 * 1000 + 60000 = 80000 frames.
  if (inputs->frameCount() > kFramesPerSample * steps + kFramesBeside) {
    return RunVerdict::refused("more frames than a race of " + std::to_string(steps) + " samples has");
  }
  if (!upload->equipment) return RunVerdict::refused("the ghost text names no equipment");
  if (!inCatalogue(*upload->equipment)) return RunVerdict::refused("equipment outside the workshop's catalogue");

  const ReplayOutcome r = replayRace(assetDir, scene, *upload->equipment, *inputs);
  if (!r.finished) return RunVerdict::refused("the re-run does not reach the finish: " + r.error);
  if (r.ghost != ghost) {
    const Result<GhostTrack> rerun = parseGhostText(r.ghost);
    return RunVerdict::refused("the re-run leaves the uploaded track: " +
                               (rerun ? firstDifference(*rerun, *upload) : std::string("unreadable re-run")));
  }
  if (r.points != points) {
    return RunVerdict::refused(std::to_string(points) + " points claimed, the re-run scores " +
                               std::to_string(r.points));
  }
  return RunVerdict::verified();
}

EngineRunVerifier::EngineRunVerifier(std::string assetDir, unsigned workers, size_t maxWaiting)
    : assetDir_(std::move(assetDir)) {
  // hardware_concurrency may return 0, hence the floor of one worker. With maxWaiting 0, 4 workers
  // let 8 jobs wait beside the 4 running.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  maxWaiting_ = maxWaiting > 0 ? maxWaiting : 2 * static_cast<size_t>(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

EngineRunVerifier::~EngineRunVerifier() {
  {
    // Set under the lock, so a worker between testing the condition and falling asleep cannot miss
    // it.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void EngineRunVerifier::work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      // A worker leaves only once the queue is empty, even when stopping, so callers blocked in
      // verify still get their verdict.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock, so other workers can take jobs during a long replay.
    job();
  }
}

RunVerdict EngineRunVerifier::verify(const server::LevelFacts& level, std::string_view ghost,
                                     std::string_view inputs, std::int64_t points) {
  // Held by shared_ptr because std::function needs a copyable callable and a packaged_task can
  // only be moved.
  auto task = std::make_shared<std::packaged_task<RunVerdict()>>(
      [dir = assetDir_, scene = level.scene, g = std::string(ghost), in = std::string(inputs), points] {
        try {
          return verifyRun(dir, scene, g, in, points);
        } catch (const std::exception& e) {
          // A std::exception becomes a refusal; anything else thrown would reach the caller
          // through the future.
          return RunVerdict::refused(std::string("the re-run failed: ") + e.what());
        }
      });
  std::future<RunVerdict> done = task->get_future();
  {
    std::lock_guard lock(mutex_);
    if (stop_ || jobs_.size() >= maxWaiting_) return RunVerdict::busy();
    jobs_.emplace_back([task] { (*task)(); });
  }
  wake_.notify_one();
  return done.get();
}

}  // namespace wompel
