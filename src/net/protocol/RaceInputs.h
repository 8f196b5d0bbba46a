#pragma once
// What a race's course depends on besides its level and the car's equipment:
// the frames' lengths and the player's inputs, counted from the frame after
// the race starts. The score server runs the race again from them and keeps
// the run only when it comes out as uploaded (docs/verification.md).
//
// The car drives itself; the player jumps, pauses, resumes and skips the
// outro. Per-frame logic (the car's fall, its timers, the race clock, rolling
// barrels and walking penguins) uses the frame's length, so the lengths are
// part of the record; a race has no randomness that moves anything.
//
// Text form, one line (sent as the level score's member "inputs"):
//   1;clock=T,F;frames=D*N,D*N,...;events=12J,40K,41A,90P,95R,300E,700S;lead=0;opponent=0;dev=0
// clock: the engine's scaled and fixed-step time when the race started
// (exact doubles); frames: run lengths of equal real frame lengths (seconds,
// exact floats); events: frame index and kind; lead: samples the ghost
// stands at the start before the run (the bot's late start); opponent: in a
// challenge, the race step at which the opponent's run ends (its samples and
// the steps before it was read; 0 in a single-player race); dev: 1
// when a development key was used.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/protocol/Result.h"

namespace wompel {

struct RaceInputs {
  static constexpr int kFormat = 1;
  // A race longer than this (frames or events) is no race the game records.
  static constexpr std::int64_t kMaxFrames = 10 * 60 * 1000;  // ten minutes at 1000 fps
  static constexpr std::size_t kMaxEvents = 100000;

  enum class Event : char {
    JumpButton = 'J',     // the jump control, at the start of the frame
    JumpKey = 'K',        // the space key, in the car's frame step
    JumpAfterUpdate = 'A',  // the autopilot, after the frame step
    Pause = 'P',
    Resume = 'R',
    SkipVideo = 'S',      // a double tap (or F6) on the outro
    EscapeKey = 'E',      // pause or resume by the Escape key, in the race's frame step
  };
  struct FrameRun {
    float seconds = 0;
    std::int64_t count = 0;
    bool operator==(const FrameRun&) const = default;
  };
  struct Input {
    std::int64_t frame = 0;
    Event event = Event::JumpButton;
    bool operator==(const Input&) const = default;
  };

  double clockTime = 0;
  double clockFixedTime = 0;
  std::vector<FrameRun> frames;
  std::vector<Input> events;
  std::int64_t lead = 0;
  std::int64_t opponentSamples = 0;
  bool devKeys = false;

  void addFrame(float seconds);
  void add(std::int64_t frame, Event e) { events.push_back({frame, e}); }
  std::int64_t frameCount() const;
  bool operator==(const RaceInputs&) const = default;
};

std::string writeRaceInputs(const RaceInputs& inputs);
// Errors name the part that is wrong; never throws.
Result<RaceInputs> parseRaceInputs(std::string_view text);

}  // namespace wompel
