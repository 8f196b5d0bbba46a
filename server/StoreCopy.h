#pragma once
// wompelcar-server --copy-db FROM TO: copies every player and level score
// from one store into an empty other one (SQLite to PostgreSQL or back) with
// ids, tie order and ghost texts unchanged, then checks the copy by counts
// and a sample of rows read back from both sides.

#include <functional>
#include <string>
#include <string_view>

#include "server/ScoreStore.h"

namespace wompel::server {

struct CopyReport {
  StoreCounts copied;
  int sampledPlayers = 0;
  int sampledScores = 0;
};

// Throws StoreError when TO is not empty, a page cannot be written, or the
// check finds a difference. `progress` gets one line per stage.
CopyReport copyStore(ScoreStore& from, ScoreStore& to, const std::function<void(std::string_view)>& progress = {});

}  // namespace wompel::server
