#pragma once
// The score server writes that have not been acknowledged yet, kept in one
// file of the data folder so that a run made while the server was away, or
// cut off when the game quit, still reaches the server later.
//
// Every write goes in before it is sent and leaves when the server answered
// it (accepted or refused), so a crash at any moment loses nothing. The file is
// written by a BackgroundFileWriter, off the frame; a write is sent only once
// the file holding it is on disk (saved()). Its removal may reach the disk
// later: a write sent again after a crash is one the server already has, and
// it keeps the best run and the last money value either way. The queue
// stays small: a newer money value replaces the older one of the same player,
// a newer run replaces the older one of the same player and level.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/BackgroundFileWriter.h"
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
  std::string inputs;      // the race's inputs (LevelScore; empty when not recorded)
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

  // An empty path keeps the queue in memory only (tests). Without a writer
  // the queue makes its own.
  explicit SendQueue(std::filesystem::path file = {}, WarningSink warn = {},
                     std::shared_ptr<BackgroundFileWriter> writer = {});
  // Waits until the last save is written (or has failed, with a warning).
  ~SendQueue();
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  // Adds (replacing an older write it supersedes) and hands the file to the
  // writer. Returns the id.
  std::uint64_t add(QueuedWrite write);
  // Removes and hands the file to the writer; false when the id is not (or no
  // longer) queued.
  bool remove(std::uint64_t id);
  // Whether the save that added the write is over: the file holding it is on
  // disk, or the disk refused it (then this copy is all there is, and sending
  // it is its best chance). Always true in memory and for writes read at start.
  bool saved(std::uint64_t id);
  // Blocks until the newest save is over (at quit, before the last sends).
  void waitUntilSaved();
  // Logs a failed save once ("send queue: cannot write ..."); the next add or
  // remove writes the file again. The score server link calls it every frame.
  void reportFailedSave();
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
  std::shared_ptr<BackgroundFileWriter> writer_;
  std::vector<QueuedWrite> writes_;
  std::uint64_t nextId_ = 1;
  // The hand-over that holds each write added in this run, until it is saved.
  std::map<std::uint64_t, BackgroundFileWriter::Sequence> savedIn_;
  BackgroundFileWriter::Sequence lastSave_ = 0;
  BackgroundFileWriter::Sequence reportedFailure_ = 0;
};

}  // namespace wompel
