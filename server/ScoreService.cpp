#include "server/ScoreService.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "net/protocol/GhostText.h"
#include "net/protocol/JsonText.h"
#include "net/protocol/RaceInputs.h"
#include "net/protocol/TextRules.h"
#include "server/Crypto.h"
#include "server/JsonReply.h"

namespace wompel::server {

namespace {

nlohmann::ordered_json highscoreObject(const Highscore& h) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["nickname"] = h.nickname;
  // Sent as text because many JSON readers hold numbers as doubles, which lose exact integers
  // above 2^53.
  j["money"] = std::to_string(h.money);
  j["rank"] = std::to_string(h.rank);
  return j;
}

std::string nicknameOf(std::string_view name, std::int64_t suffix) {
  std::string n(name);
  n += '#';
  n += std::to_string(suffix);
  return n;
}

// With the growth in randomSuffix the last attempt, 199, draws a 13-digit suffix, far inside the
// 64-bit range.
constexpr int kSuffixAttempts = 200;

}  // namespace

// Written directly: a ranking reply adds the requester's row to the kept
// top 50 on every request, and building it as a JSON tree cost more than
// the rest of the reply.
std::string highscoreJson(const Highscore& h) {
  std::string out = "{\"nickname\":";
  appendJsonString(out, h.nickname);
  out += ",\"money\":\"";
  out += std::to_string(h.money);
  out += "\",\"rank\":\"";
  out += std::to_string(h.rank);
  out += "\"}";
  return out;
}

std::string errorJson(std::string_view message) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["success"] = false;
  j["error"] = std::string(message);
  return dumpJson(j);
}

ScoreService::ScoreService(std::shared_ptr<ScoreStore> store, RunChecks checks)
    : ScoreService(std::move(store),
                   LevelData::load(checks.levelDataDir.empty() ? LevelData::defaultDir() : checks.levelDataDir),
                   checks.enabled) {}

// A null level set is replaced by a default-constructed one, so levels_ can be dereferenced
// everywhere without a test.
ScoreService::ScoreService(std::shared_ptr<ScoreStore> store, std::shared_ptr<const LevelData> levels,
                           bool checkRuns)
    : store_(std::move(store)),
      levels_(levels ? std::move(levels) : std::make_shared<LevelData>()),
      checkRuns_(checkRuns),
      rng_(std::random_device{}()) {
  ghostSources_.push_back(std::make_shared<BotGhostSource>(levels_));
}

// Null sources are dropped, so the loops over the list need no test. The list has no lock: add
// sources before requests run on other threads.
void ScoreService::addGhostSource(std::shared_ptr<GhostSource> source) {
  if (source) ghostSources_.push_back(std::move(source));
}

std::int64_t ScoreService::randomSuffix(int attempt) {
  // Exactly four digits first; a crowded name moves on to longer suffixes.
  const int digits = 4 + attempt / 20;
  // low becomes the smallest number with that many digits. Attempts 0 to 19 give 1000 to 9999,
  // attempt 20 gives 10000 to 99999.
  std::int64_t low = 1;
  for (int i = 1; i < digits; ++i) low *= 10;
  // Drawing a number changes the engine's state, so concurrent callers must take turns.
  std::lock_guard lock(rngMutex_);
  return std::uniform_int_distribution<std::int64_t>(low, low * 10 - 1)(rng_);
}

std::optional<PlayerRow> ScoreService::findPlayer(std::string_view nicknameOrKey) {
  if (auto p = store_->findByNickname(nicknameOrKey)) return p;
  return store_->findByRankingKey(nicknameOrKey);
}

PlayerRow ScoreService::requirePlayer(std::string_view nickname) {
  if (!names::isValidNickname(nickname)) throw ApiError(400, "invalid nickname");
  auto p = findPlayer(nickname);
  if (!p) throw ApiError(404, "unknown player");
  return *p;
}

void ScoreService::checkSecret(const PlayerRow& player, std::string_view secret) {
  if (player.secretHash.empty()) return;  // players from before secrets existed
  if (secret.empty()) throw ApiError(403, "player secret missing (header X-Player-Secret)");
  // The row holds only the hash, so the given secret is hashed before the comparison.
  if (!constantTimeEquals(sha256Hex(secret), player.secretHash)) {
    throw ApiError(403, "player secret does not match");
  }
}

CreatedPlayer ScoreService::createPlayer(std::string_view name) {
  if (!names::isValidName(name)) throw ApiError(400, "invalid name");
  std::string secret = randomHex(32);
  const std::string hash = sha256Hex(secret);
  for (int attempt = 0; attempt < kSuffixAttempts; ++attempt) {
    const auto suffix = randomSuffix(attempt);
    const std::string nickname = nicknameOf(name, suffix);
    if (store_->createPlayer(name, suffix, nickname, *rankingKey(nickname), hash)) {
      changed();
      return CreatedPlayer{nickname, std::move(secret)};
    }
  }
  throw ApiError(503, "no free nickname suffix found, try again");
}

std::string ScoreService::changeName(std::string_view oldNickname, std::string_view newName,
                                     std::string_view secret) {
  if (!names::isValidName(newName)) throw ApiError(400, "invalid new name");
  const PlayerRow player = requirePlayer(oldNickname);
  checkSecret(player, secret);
  if (player.name == newName) return player.nickname;
  for (int attempt = -1; attempt < kSuffixAttempts; ++attempt) {
    const auto suffix = attempt < 0 ? player.suffix : randomSuffix(attempt);
    const std::string nickname = nicknameOf(newName, suffix);
    if (store_->renamePlayer(player.id, newName, suffix, nickname, *rankingKey(nickname))) {
      changed();
      return nickname;
    }
  }
  throw ApiError(503, "no free nickname suffix found, try again");
}

Highscore ScoreService::setMoney(std::string_view nickname, std::int64_t money, std::string_view secret) {
  const PlayerRow player = requirePlayer(nickname);
  checkSecret(player, secret);
  const PlayerRow updated = store_->setMoney(player.id, money);
  changed();
  return Highscore{updated.nickname, updated.money, store_->rankOf(updated.id)};
}

namespace {

// Samples of a ghost text without reading it: the position objects before "ROTATION".
std::int64_t sampleCount(std::string_view ghost) {
  const auto end = ghost.find("ROTATION");
  return static_cast<std::int64_t>(std::count(ghost.begin(), ghost.begin() + (end == std::string_view::npos ? 0 : end), '{'));
}

// How many race steps may pass before a challenge has read its opponent.
constexpr std::int64_t kOpponentLagSteps = 100;

}  // namespace

bool ScoreService::raceableOpponent(std::string_view level, std::string_view inputs) {
  const Result<RaceInputs> in = parseRaceInputs(inputs);
  if (!in || in->opponentSamples == 0) return true;
  // The race was won or lost against a run that ends at this step: it must be
  // a run this server hands out on the level, the bot's or a stored one.
  const auto fits = [&](std::string_view ghost) {
    const std::int64_t lag = in->opponentSamples - sampleCount(ghost);
    return lag >= 0 && lag <= kOpponentLagSteps;
  };
  const LevelFacts* facts = levels_->find(level);
  if (facts && facts->bot && fits(facts->bot->ghost)) return true;
  for (const LevelRun& run : store_->bestRuns(level, kVerifiedCandidates)) {
    if (!run.verified) continue;
    if (auto g = store_->ghostOf(run.playerId, level); g && fits(*g)) return true;
  }
  return false;
}

void ScoreService::refuseCopies(std::int64_t playerId, std::string_view level, std::int64_t points,
                                std::string_view ghost) {
  // A copy has the same points: the stored runs with exactly these come
  // first among those above points - 1.
  for (const LevelRun& run : store_->runsAbove(level, points - 1, playerId, kVerifiedCandidates)) {
    if (run.points != points) break;
    // An unverified copy kept earlier does not keep the driver out.
    if (!run.verified) continue;
    if (auto stored = store_->ghostOf(run.playerId, level); stored && *stored == ghost) {
      throw ApiError(422, "run not verified: the same run is already stored for another player");
    }
  }
  if (const LevelFacts* facts = levels_->find(level); facts && facts->bot && facts->bot->ghost == ghost) {
    throw ApiError(422, "run not verified: the same run is the level's bot run");
  }
}

Highscore ScoreService::saveLevelScore(std::string_view nickname, std::string_view level,
                                       std::int64_t points, std::string_view ghost,
                                       std::string_view secret, std::string_view inputs) {
  if (!names::isValidLevel(level)) throw ApiError(400, "invalid level");
  const PlayerRow player = requirePlayer(nickname);
  checkSecret(player, secret);
  const LevelFacts* facts = levels_->find(level);
  if (checkRuns_) {
    if (!facts) throw ApiError(422, "implausible run: no level data for this level");
    if (std::string reason = checkRun(*facts, ghost, points); !reason.empty()) {
      throw ApiError(422, "implausible run: " + reason);
    }
  }
  // Kept in the compact form when that is shorter: spaces or long digit
  // strings around the same samples would make every later replay and
  // opponent request pay for them. The game's own texts are that form already
  // and stay byte for byte.
  std::string stored(ghost);
  if (const Result<GhostTrack> track = parseGhostText(ghost)) {
    if (std::string compact = canonicalGhostText(*track); compact.size() < stored.size()) stored = std::move(compact);
  }
  // Without a verifier nothing is verified; all runs are handed out as before.
  bool verified = false;
  if (verifier_ && !inputs.empty()) {
    if (!facts) throw ApiError(422, "run not verified: no level data for this level");
    const RunVerdict v = verifier_->verify(*facts, ghost, inputs, points);
    if (v.kind == RunVerdict::Kind::Refused) throw ApiError(422, "run not verified: " + v.reason);
    if (v.kind == RunVerdict::Kind::Busy) throw ApiError(503, v.reason);
    verified = v.kind == RunVerdict::Kind::Verified && raceableOpponent(level, inputs);
    if (verified) refuseCopies(player.id, level, points, stored);
  }
  const LevelBest best = store_->saveLevelScore(player.id, level, points, stored, verified);
  changed();
  return Highscore{player.nickname, best.points, best.rank};
}

Highscore ScoreService::money(std::string_view nickname) {
  const PlayerRow player = requirePlayer(nickname);
  return Highscore{player.nickname, player.money, store_->rankOf(player.id)};
}

std::string ScoreService::ranking(std::string_view requester) {
  if (!names::isValidNickname(requester)) throw ApiError(400, "invalid nickname");
  std::shared_ptr<const std::string> ranks;
  std::optional<std::uint64_t> cachedVersion;
  {
    std::shared_lock lock(cacheMutex_);
    if (cachedRanks_) {
      ranks = cachedRanks_;
      cachedVersion = cachedVersion_;
    }
  }
  // Outside the lock: a store over the network must not hold up the other
  // requests. The store reads the top only when its version moved on.
  RankingWindow window = store_->rankingWindow(requester, kRankingSize, cachedVersion);
  if (window.topRead) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const auto& row : window.top) arr.push_back(highscoreObject(Highscore{row.nickname, row.money, row.rank}));
    ranks = std::make_shared<const std::string>(dumpJson(arr));
    // The latest read wins, whatever its version: a hit needs an equal
    // version, so an older copy left here costs one more read, never a stale reply.
    std::lock_guard lock(cacheMutex_);
    cachedRanks_ = ranks;
    cachedVersion_ = window.version;
  }
  const std::optional<RankedRow>& me = window.me;
  std::string out = "{\"ranks\":";
  out += *ranks;
  if (me) {
    out += ",\"me\":";
    out += highscoreJson(Highscore{me->nickname, me->money, me->rank});
  }
  out += '}';
  return out;
}

std::optional<GhostRun> ScoreService::storedRun(const LevelRun& run, std::string_view level) {
  if (!handsOut(run)) return std::nullopt;
  auto ghost = store_->ghostOf(run.playerId, level);
  if (!ghost) return std::nullopt;  // replaced or removed in between
  // Runs kept before the checks existed are checked here, so no implausible
  // run is ever handed out.
  if (checkRuns_) {
    const LevelFacts* facts = levels_->find(level);
    if (!facts || !checkRun(*facts, *ghost, run.points).empty()) return std::nullopt;
  }
  return GhostRun{run.nickname, run.points, std::move(*ghost)};
}

std::optional<GhostRun> ScoreService::replayRun(std::string_view level) {
  if (!names::isValidLevel(level)) return std::nullopt;
  for (const LevelRun& run : store_->bestRuns(level, verifier_ ? kVerifiedCandidates : kPickCandidates)) {
    if (auto picked = storedRun(run, level)) return picked;
  }
  const LevelFacts* facts = levels_->find(level);
  for (const auto& source : ghostSources_) {
    auto run = source->ghostFor(level);
    if (run && (!checkRuns_ || (facts && checkRun(*facts, run->ghost, run->points).empty()))) return run;
  }
  return std::nullopt;
}

GhostRun ScoreService::ghost(std::string_view level, std::string_view asker) {
  if (!names::isValidLevel(level)) throw ApiError(400, "invalid level");
  std::int64_t askerId = 0;  // no player has id 0
  std::int64_t askerBest = std::numeric_limits<std::int64_t>::min();
  if (!asker.empty() && names::isValidNickname(asker)) {
    if (const auto me = store_->findByNickname(asker)) {
      askerId = me->id;
      if (const auto best = store_->levelPoints(me->id, level)) askerBest = *best;
    }
  }
  // A run close above the asker's own best: a race that can be won.
  const int candidates = verifier_ ? kVerifiedCandidates : kPickCandidates;
  for (const LevelRun& run : store_->runsAbove(level, askerBest, askerId, candidates)) {
    if (auto picked = storedRun(run, level)) return std::move(*picked);
  }
  for (const auto& source : ghostSources_) {
    if (auto run = source->ghostFor(level)) return std::move(*run);
  }
  // No bot for this level: the best run of somebody else.
  for (const LevelRun& run : store_->bestRuns(level, candidates + 1)) {
    if (run.playerId == askerId) continue;
    if (auto picked = storedRun(run, level)) return std::move(*picked);
  }
  throw ApiError(404, "no ghost for this level yet");
}

}  // namespace wompel::server
