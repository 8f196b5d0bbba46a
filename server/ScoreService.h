#pragma once
// What the routes do, free of HTTP: nickname suffixes, player secrets, the
// money ranking, level bests and ghost choice. Failures a client caused are
// thrown as ApiError with the status to answer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/GhostSource.h"
#include "server/RunCheck.h"
#include "server/RunVerifier.h"
#include "server/ScoreStore.h"

namespace wompel::server {

struct ApiError : std::runtime_error {
  ApiError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

struct Highscore {
  std::string nickname;
  std::int64_t money = 0;
  std::int64_t rank = 0;
};

struct CreatedPlayer {
  std::string nickname;
  std::string secret;  // handed out once; only its hash is stored
};

// The plausibility checks of uploaded runs and the level data they need.
struct RunChecks {
  std::string levelDataDir;  // empty: LevelData::defaultDir()
  bool enabled = true;       // off only for tests and benchmarks that store opaque texts
};

class ScoreService {
 public:
  static constexpr int kRankingSize = 50;
  // How many stored runs the ghost pick looks at before it moves on.
  static constexpr int kPickCandidates = 8;

  explicit ScoreService(std::shared_ptr<ScoreStore> store, RunChecks checks = {});
  ScoreService(std::shared_ptr<ScoreStore> store, std::shared_ptr<const LevelData> levels, bool checkRuns);

  // Asked after the stored runs, in the order they were added; the shipped
  // bot runs come first.
  void addGhostSource(std::shared_ptr<GhostSource> source);
  // Re-runs level scores that carry their inputs; without one every run is
  // kept and handed out as before (plausibility checks only), none marked verified.
  void setRunVerifier(std::shared_ptr<RunVerifier> verifier) { verifier_ = std::move(verifier); }
  const LevelData& levels() const { return *levels_; }

  CreatedPlayer createPlayer(std::string_view name);
  // `secret` is the X-Player-Secret header, empty when absent.
  std::string changeName(std::string_view oldNickname, std::string_view newName,
                         std::string_view secret);
  Highscore setMoney(std::string_view nickname, std::int64_t money, std::string_view secret);
  // money carries the kept best points, rank the place on that level. A run
  // that fails the checks (RunCheck.h) is refused with 422 and its reason;
  // with a verifier, so is a run whose re-run from `inputs` does not come out
  // as uploaded, and a copy of another player's stored run. A run without
  // inputs (an older game) is kept as unverified.
  Highscore saveLevelScore(std::string_view nickname, std::string_view level, std::int64_t points,
                           std::string_view ghost, std::string_view secret, std::string_view inputs = {});

  Highscore money(std::string_view nickname);
  // The ranking reply as JSON text; "me" is left out when nobody matches.
  std::string ranking(std::string_view requester);
  // An opponent for `asker` (a full nickname; empty when the request names
  // nobody): never the asker's own run; the stored run closest above the
  // asker's best on the level; else the bot; else the best other stored run.
  GhostRun ghost(std::string_view level, std::string_view asker = {});

  // The run a level's web page replays: the best stored run that passes the
  // run checks, else the first further source's (the bot run); nothing when neither exists.
  std::optional<GhostRun> replayRun(std::string_view level);

  // An exact full nickname wins over a ranking key.
  std::optional<PlayerRow> findPlayer(std::string_view nicknameOrKey);

  // Moves on with every write this service made; a reply rendered at one
  // value shows what the store held then.
  std::uint64_t changes() const { return changes_.load(std::memory_order_acquire); }

 private:
  PlayerRow requirePlayer(std::string_view nickname);
  void checkSecret(const PlayerRow& player, std::string_view secret);
  std::int64_t randomSuffix(int attempt);
  // A stored run fit to be handed out: its ghost, checked again when checks are on.
  std::optional<GhostRun> storedRun(const LevelRun& run, std::string_view level);

  std::shared_ptr<ScoreStore> store_;
  std::shared_ptr<const LevelData> levels_;
  bool checkRuns_ = true;
  std::vector<std::shared_ptr<GhostSource>> ghostSources_;
  std::shared_ptr<RunVerifier> verifier_;
  // Whether a stored run may be handed out now that runs are verified.
  bool handsOut(const LevelRun& run) const { return !verifier_ || run.verified; }
  // A challenge's opponent must be a run the server hands out on the level
  // (its length is all of it that the race depends on).
  bool raceableOpponent(std::string_view level, std::string_view inputs);
  // A run identical to another player's stored one is a copy.
  void refuseCopies(std::int64_t playerId, std::string_view level, std::int64_t points, std::string_view ghost);
  // Unverified runs are left for last when runs are verified.
  static constexpr int kVerifiedCandidates = 32;

  std::mutex rngMutex_;
  std::mt19937_64 rng_;

  // The top-of-ranking part of the reply changes only on writes; readers
  // share the lock, so the many ranking reads do not queue behind each other.
  std::shared_mutex cacheMutex_;
  std::uint64_t cachedVersion_ = 0;
  std::shared_ptr<const std::string> cachedRanks_;

  std::atomic<std::uint64_t> changes_{0};
  void changed() { changes_.fetch_add(1, std::memory_order_acq_rel); }
};

// {"nickname":…,"money":"…","rank":"…"}
std::string highscoreJson(const Highscore& h);
// {"success":false,"error":…}
std::string errorJson(std::string_view message);

}  // namespace wompel::server
