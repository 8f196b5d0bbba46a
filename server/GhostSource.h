#pragma once
// Where a challenge opponent comes from when no player's run fits: further
// sources asked in order after the stored runs (ScoreService::ghost), such as
// the bot runs that give every level an opponent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wompel::server {

class LevelData;

struct GhostRun {
  std::string nickname;
  std::int64_t points = 0;
  std::string ghost;  // the ghost text exactly as it was uploaded
};

class GhostSource {
 public:
  virtual ~GhostSource() = default;
  virtual std::optional<GhostRun> ghostFor(std::string_view level) = 0;
};

// The shipped bot run of each level that has one.
class BotGhostSource final : public GhostSource {
 public:
  explicit BotGhostSource(std::shared_ptr<const LevelData> levels);
  std::optional<GhostRun> ghostFor(std::string_view level) override;

 private:
  std::shared_ptr<const LevelData> levels_;
};

}  // namespace wompel::server
