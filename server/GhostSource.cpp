/*
 * Looks a level up in the shared level data and copies out its bot run, or nothing if data, level
 * or bot is missing.
 */
#include "server/GhostSource.h"

#include "server/RunCheck.h"

namespace wompel::server {

BotGhostSource::BotGhostSource(std::shared_ptr<const LevelData> levels) : levels_(std::move(levels)) {}

std::optional<GhostRun> BotGhostSource::ghostFor(std::string_view level) {
  const LevelFacts* f = levels_ ? levels_->find(level) : nullptr;
  if (!f || !f->bot) return std::nullopt;
  return GhostRun{f->bot->nickname, f->bot->points, f->bot->ghost};
}

}  // namespace wompel::server
