#pragma once
// Re-running an uploaded race from its inputs (the game's RaceInputs): the
// server library knows only this interface; the engine-based implementation
// (src/verify, library wompel_verifier) is plugged in by the programs that
// link the game's engine and level scenes, the score server and the game's
// embedded server.
#include <cstdint>
#include <string>
#include <string_view>

namespace wompel::server {

struct LevelFacts;

struct RunVerdict {
  enum class Kind {
    Verified,    // the re-run gave this ghost text and these points
    Refused,     // it did not, or the inputs cannot be run: 422 with the reason
    Unverified,  // a run the re-run does not cover (a challenge race): kept, not handed out
    Busy,        // too many re-runs waiting: 503, the game sends it again later
  };
  Kind kind = Kind::Refused;
  std::string reason;  // English, for the reply and the log
  static RunVerdict verified() { return {Kind::Verified, {}}; }
  static RunVerdict refused(std::string why) { return {Kind::Refused, std::move(why)}; }
  static RunVerdict unverified(std::string why) { return {Kind::Unverified, std::move(why)}; }
  static RunVerdict busy() { return {Kind::Busy, "too many runs waiting to be verified, try again"}; }
};

class RunVerifier {
 public:
  virtual ~RunVerifier() = default;
  // Called from the server's request threads, several at a time; answers when
  // the re-run is over (an implementation may queue it behind others).
  virtual RunVerdict verify(const LevelFacts& level, std::string_view ghost, std::string_view inputs,
                            std::int64_t points) = 0;
};

}  // namespace wompel::server
