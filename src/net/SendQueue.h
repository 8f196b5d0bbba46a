#pragma once
// The score server writes that have not been acknowledged yet, kept in one
// file of the data folder so that a run made while the server was away, or
// cut off when the game quit, still reaches the server later.
//
// Every write goes in before it is sent and leaves when the server answered
// it (accepted or refused), so a crash at any moment loses nothing. The queue
// stays small: a newer money value replaces the older one of the same player,
// a newer run replaces the older one of the same player and level.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/UserFolders.h"

namespace wompel {

struct QueuedWrite {
  // The Part's writes that carry results; the wire form is built when sent.
  enum class Kind { Money, Highscore, LevelScore };
  Kind kind = Kind::Money;
  std::string player;  // full nickname, as the request names it
  std::int32_t value = 0;  // money, or the run's points
  std::string level;       // server level identifier (Highscore, LevelScore)
  std::string ghost;       // ghost text (Highscore, LevelScore)
  std::uint64_t id = 0;    // order of arrival, given by the queue

  static const char* kindName(Kind kind);
  // "Money for Anna#1234", "LevelScore Brauerei1 for Anna#1234".
  std::string describe() const;
};

class SendQueue {
public:
  static constexpr const char* kFileName = "send-queue.json";
  static constexpr int kFormat = 1;
  // Beyond this the oldest write goes (with a log line): a safety net, the
  // replacement rules keep a real queue far below it.
  static constexpr size_t kMaxWrites = 200;
  // A larger file is no queue of ours; it is set aside unread.
  static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

  // An empty path keeps the queue in memory only (tests).
  explicit SendQueue(std::filesystem::path file = {}, WarningSink warn = {});

  // Adds (replacing an older write it supersedes) and saves. Returns the id.
  std::uint64_t add(QueuedWrite write);
  // Removes and saves; false when the id is not (or no longer) queued.
  bool remove(std::uint64_t id);
  bool contains(std::uint64_t id) const;
  std::optional<QueuedWrite> find(std::uint64_t id) const;
  const std::vector<QueuedWrite>& writes() const { return writes_; }
  bool empty() const { return writes_.empty(); }
  size_t size() const { return writes_.size(); }
  const std::filesystem::path& file() const { return file_; }

private:
  void load();
  void save();

  std::filesystem::path file_;
  WarningSink warn_;
  std::vector<QueuedWrite> writes_;
  std::uint64_t nextId_ = 1;
};

}  // namespace wompel
