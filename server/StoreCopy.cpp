/*
 * Moves the rows of one store into another in pages, players before level scores so that a score's
 * player is already there when it arrives. Samples are picked from the source pages as they pass
 * through and kept in memory. Once both loops have ended, finishImport closes the import, and only
 * then is the target read back and compared with the counts, the samples and the top 50. The first
 * difference throws StoreError, so a report is returned only for a copy that passed the
 * comparisons.
 */
#include "server/StoreCopy.h"

namespace wompel::server {

namespace {

// Rows per read and write; the whole page is held in memory at once, which is why scores get a
// much smaller page than players.
constexpr int kPlayerPage = 1000;
constexpr int kScorePage = 50;  // ghosts can be megabytes each
constexpr int kSamples = 200;

// The default argument of copyStore is an empty std::function, and calling that would throw, hence
// the test.
void say(const std::function<void(std::string_view)>& progress, const std::string& line) {
  if (progress) progress(line);
}

void expectSame(bool same, const std::string& what) {
  if (!same) throw StoreError("copy check failed: " + what);
}

}  // namespace

// Nothing here takes back pages already imported. After an exception partway the target can hold
// rows, and a second run then refuses it until it has been emptied.
CopyReport copyStore(ScoreStore& from, ScoreStore& to, const std::function<void(std::string_view)>& progress) {
  const StoreCounts source = from.counts();
  const StoreCounts before = to.counts();
  if (before.players != 0 || before.levelScores != 0) {
    throw StoreError("the target database is not empty (" + std::to_string(before.players) + " players, " +
                     std::to_string(before.levelScores) + " level scores); copy only into an empty one");
  }
  say(progress, "copying " + std::to_string(source.players) + " players and " +
                    std::to_string(source.levelScores) + " level scores");

  // Every n-th row is kept for the check, spread over the whole table.
  const std::int64_t playerStride = std::max<std::int64_t>(1, source.players / kSamples);
  // Integer division makes kSamples a rough target: 1000 scores give stride 5 and 200 samples,
  // while 399 give stride 1 and 399 samples. The lower bound of 1 keeps the modulo below from
  // dividing by zero on tables with fewer than 200 rows.
  const std::int64_t scoreStride = std::max<std::int64_t>(1, source.levelScores / kSamples);
  std::vector<StoredPlayer> samplePlayers;
  std::vector<StoredLevelScore> sampleScores;

  CopyReport report;
  // lastId is the paging cursor. The loop relies on playersAfter returning ascending ids strictly
  // above it; otherwise rows would repeat or the loop would not end.
  std::int64_t lastId = 0, seen = 0;
  while (true) {
    auto page = from.playersAfter(lastId, kPlayerPage);
    if (page.empty()) break;
    to.importRows(page, {});
    for (const auto& p : page) {
      // seen runs on across pages, so the spacing holds over page borders; with stride 5 rows 0,
      // 5, 10 and so on are kept.
      if (seen++ % playerStride == 0) samplePlayers.push_back(p);
    }
    lastId = page.back().row.id;
    report.copied.players += static_cast<std::int64_t>(page.size());
  }
  // The cursor for scores is the pair of player and level, because a page of 50 can end in the
  // middle of one player's levels.
  std::int64_t lastPlayer = 0;
  std::string lastLevel;
  seen = 0;
  while (true) {
    auto page = from.levelScoresAfter(lastPlayer, lastLevel, kScorePage);
    if (page.empty()) break;
    to.importRows({}, page);
    for (auto& s : page) {
      if (seen++ % scoreStride == 0) sampleScores.push_back(s);
    }
    lastPlayer = page.back().playerId;
    lastLevel = page.back().level;
    report.copied.levelScores += static_cast<std::int64_t>(page.size());
  }
  to.finishImport();

  // The source is counted again instead of reusing the figure from the start. A player added
  // behind the cursor's last page while the copy ran therefore shows up as a difference.
  const StoreCounts after = to.counts(), sourceNow = from.counts();
  expectSame(after.players == sourceNow.players && after.levelScores == sourceNow.levelScores,
             "counts differ: source " + std::to_string(sourceNow.players) + " players, " +
                 std::to_string(sourceNow.levelScores) + " level scores; copy " + std::to_string(after.players) +
                 " and " + std::to_string(after.levelScores));
  for (const StoredPlayer& s : samplePlayers) {
    const auto copy = to.findByNickname(s.row.nickname);
    // Throws on an empty optional, so the dereferences below are reached only with a player found.
    expectSame(copy.has_value(), "player " + s.row.nickname + " missing");
    expectSame(copy->id == s.row.id && copy->name == s.row.name && copy->suffix == s.row.suffix &&
                   copy->money == s.row.money && copy->moneySeq == s.row.moneySeq &&
                   copy->secretHash == s.row.secretHash,
               "player " + s.row.nickname + " differs");
    // The row comparison above leaves out the ranking key, so it is checked by looking the player
    // up with the source's key.
    const auto byKey = to.findByRankingKey(s.rankKey);
    expectSame(byKey && byKey->id == s.row.id, "ranking key of " + s.row.nickname + " differs");
    // A rank depends on the other rows too, so this also notices a changed order among players
    // with equal money.
    expectSame(to.rankOf(s.row.id) == from.rankOf(s.row.id), "rank of " + s.row.nickname + " differs");
  }
  const auto topFrom = from.top(50), topTo = to.top(50);
  // Equal lengths are needed before the loop, which indexes topTo by the size of topFrom.
  expectSame(topFrom.size() == topTo.size(), "the top of the ranking differs in length");
  for (std::size_t i = 0; i < topFrom.size(); ++i) {
    expectSame(topFrom[i].nickname == topTo[i].nickname && topFrom[i].money == topTo[i].money,
               "place " + std::to_string(i + 1) + " of the ranking differs");
  }
  for (const StoredLevelScore& s : sampleScores) {
    // An empty optional compares unequal to a number, so a missing score fails here as well.
    expectSame(to.levelPoints(s.playerId, s.level) == s.points, "points of player " + std::to_string(s.playerId) +
                                                                     " on " + s.level + " differ");
    expectSame(to.ghostOf(s.playerId, s.level) == s.ghost,
               "ghost of player " + std::to_string(s.playerId) + " on " + s.level + " differs");
  }
  report.sampledPlayers = static_cast<int>(samplePlayers.size());
  report.sampledScores = static_cast<int>(sampleScores.size());
  say(progress, "copied " + std::to_string(after.players) + " players and " + std::to_string(after.levelScores) +
                    " level scores; counts match, " + std::to_string(report.sampledPlayers) + " players and " +
                    std::to_string(report.sampledScores) + " level scores and the top 50 compared");
  return report;
}

}  // namespace wompel::server
