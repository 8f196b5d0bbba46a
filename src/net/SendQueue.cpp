/*
 * Holds the unanswered score writes in order of arrival and mirrors them to a JSON file. An add,
 * or a remove that finds its id, changes writes_ first and then hands a copy of the whole list to
 * the background writer. The sequence number that comes back is kept in lastSave_ and, for an
 * added write, in savedIn_, where saved() looks it up later. Reading happens once, in the
 * constructor, and takes the file whole or not at all. No lock guards these members, so calls must
 * not overlap across threads.
 */
#include "net/SendQueue.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace wompel {

namespace {

// kindFromName() searches this list, so a new kind has to be added here too; otherwise a file
// holding one fails to load.
constexpr QueuedWrite::Kind kKinds[] = {QueuedWrite::Kind::Money, QueuedWrite::Kind::Highscore,
                                        QueuedWrite::Kind::LevelScore};

std::optional<QueuedWrite::Kind> kindFromName(const std::string& name) {
  for (QueuedWrite::Kind k : kKinds) {
    if (name == QueuedWrite::kindName(k)) return k;
  }
  return std::nullopt;
}

// The newer write makes the older one pointless: the server keeps the last
// money value and the best run per level anyway.
bool supersedes(const QueuedWrite& newer, const QueuedWrite& older) {
  // A money write replaces the player's older one whatever the level; the other kinds replace only
  // a write of the same kind, player and level.
  if (newer.kind != older.kind || newer.player != older.player) return false;
  return newer.kind == QueuedWrite::Kind::Money || newer.level == older.level;
}

// On false, `out` may be half filled, so the caller has to discard it.
bool readWrite(const nlohmann::json& j, QueuedWrite& out) {
  if (!j.is_object()) return false;
  const auto text = [&](const char* key, std::string& into) {
    auto it = j.find(key);
    // A missing "kind" or "player" still fails below: the empty kind matches no name, and an empty
    // player is refused.
    if (it == j.end()) return true;  // optional
    if (!it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  std::string kind;
  if (!text("kind", kind) || !text("player", out.player) || !text("level", out.level) ||
      !text("ghost", out.ghost) || !text("inputs", out.inputs)) {
    return false;
  }
  auto k = kindFromName(kind);
  auto value = j.find("value");
  auto id = j.find("id");
  // The parser stores a non-negative integer as unsigned, so an id of -1 is turned away here.
  if (!k || out.player.empty() || value == j.end() || !value->is_number_integer() || id == j.end() ||
      !id->is_number_unsigned()) {
    return false;
  }
  // Read at 64 bits first, so that 3000000000 is refused instead of being cut down to a wrong
  // 32-bit value.
  const auto v = value->get<std::int64_t>();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  out.kind = *k;
  out.value = static_cast<std::int32_t>(v);
  out.id = id->get<std::uint64_t>();
  // Ids count from 1, so a 0 cannot have come from add().
  return out.id != 0;
}

}  // namespace

// These names are also the file format: changing one makes queue files already on disk unreadable.
const char* QueuedWrite::kindName(Kind kind) {
  switch (kind) {
    case Kind::Money: return "Money";
    case Kind::Highscore: return "Highscore";
    case Kind::LevelScore: return "LevelScore";
  }
  return "Money";
}

std::string QueuedWrite::describe() const {
  std::string text = kindName(kind);
  if (kind != Kind::Money) text += " " + level;
  return text + " for " + player;
}

SendQueue::SendQueue(std::filesystem::path file, WarningSink warn, std::shared_ptr<BackgroundFileWriter> writer)
    : file_(std::move(file)), warn_(orStderr(std::move(warn))), writer_(std::move(writer)) {
  if (!file_.empty() && !writer_) writer_ = std::make_shared<BackgroundFileWriter>();
  load();
}

SendQueue::~SendQueue() { waitUntilSaved(); }

std::uint64_t SendQueue::add(QueuedWrite write) {
  write.id = nextId_++;
  // The replaced write is taken out and the new one goes to the end, so it does not inherit the
  // old one's place in line.
  std::erase_if(writes_, [&](const QueuedWrite& old) {
    if (!supersedes(write, old)) return false;
    savedIn_.erase(old.id);
    return true;
  });
  writes_.push_back(std::move(write));
  // With 200 writes queued, adding one makes 201 and the front one goes; the new write is at the
  // back and stays.
  while (writes_.size() > kMaxWrites) {
    warn_("send queue: full; dropped the oldest write (" + writes_.front().describe() + ")");
    savedIn_.erase(writes_.front().id);
    writes_.erase(writes_.begin());
  }
  save();
  // In memory lastSave_ stays 0, no entry is made, and saved() answers true.
  if (lastSave_ != 0) savedIn_[writes_.back().id] = lastSave_;
  return writes_.back().id;
}

bool SendQueue::remove(std::uint64_t id) {
  const size_t before = writes_.size();
  std::erase_if(writes_, [id](const QueuedWrite& w) { return w.id == id; });
  if (writes_.size() == before) return false;
  savedIn_.erase(id);
  save();
  return true;
}

bool SendQueue::saved(std::uint64_t id) {
  auto it = savedIn_.find(id);
  if (it == savedIn_.end()) return true;
  // Reported before the entry is dropped, so a write counted as settled because its save failed
  // has had its warning.
  reportFailedSave();
  if (!writer_->state(file_).settled(it->second)) return false;
  savedIn_.erase(it);
  return true;
}

void SendQueue::waitUntilSaved() {
  if (!writer_ || lastSave_ == 0) return;
  const bool settled = writer_->waitUntilWritten(file_, lastSave_).settled(lastSave_);
  reportFailedSave();
  // The entries come from this save or earlier ones, so once the newest is settled none needs
  // tracking.
  if (settled) savedIn_.clear();
}

void SendQueue::reportFailedSave() {
  if (!writer_ || lastSave_ == 0) return;
  const BackgroundFileWriter::FileState s = writer_->state(file_);
  // Comparing the try's number gives one warning per failed try, however often this is called.
  if (!s.failed() || s.tried == reportedFailure_) return;
  reportedFailure_ = s.tried;
  warn_("send queue: cannot write " + file_.string() + ": " + s.error);
}

bool SendQueue::contains(std::uint64_t id) const {
  return std::any_of(writes_.begin(), writes_.end(), [id](const QueuedWrite& w) { return w.id == id; });
}

// Returns a copy, ghost included, so the caller can still describe the write after remove().
std::optional<QueuedWrite> SendQueue::find(std::uint64_t id) const {
  for (const QueuedWrite& w : writes_) {
    if (w.id == id) return w;
  }
  return std::nullopt;
}

void SendQueue::load() {
  if (file_.empty()) return;
  removeStaleTemporaries(file_);
  std::error_code ec;
  // When the size cannot be read, file_size returns the largest possible number and sets ec; the
  // last test keeps such a file from being set aside as too large.
  if (std::filesystem::exists(file_, ec) && std::filesystem::file_size(file_, ec) > kMaxFileBytes && !ec) {
    setAsideWithWarning(file_, "send queue", "larger than any queue we write", warn_);
    return;
  }
  std::string error;
  auto text = readWholeFile(file_, &error);
  if (!text) {
    if (!error.empty()) warn_("send queue: cannot read " + file_.string() + ": " + error);
    return;
  }
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_object() && j.contains("format") && j["format"].is_number_integer() &&
      j["format"].get<std::int64_t>() > kFormat) {
    // Kept for the newer game that wrote it; this one starts a queue of its own.
    setAsideWithWarning(file_, "send queue", "written by a newer version of the game", warn_);
    return;
  }
  std::vector<QueuedWrite> writes;
  bool ok = j.is_object() && j.value("format", 0) == kFormat && j.contains("writes") && j["writes"].is_array();
  // One bad entry stops the loop and rejects the whole file; writes_ is still untouched then.
  for (size_t i = 0; ok && i < j["writes"].size(); ++i) {
    QueuedWrite w;
    ok = readWrite(j["writes"][i], w);
    if (ok) writes.push_back(std::move(w));
  }
  if (!ok) {
    setAsideWithWarning(file_, "send queue", "not a send queue", warn_);
    return;
  }
  std::stable_sort(writes.begin(), writes.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  // New ids continue above the stored ones: a file with ids 4 and 9 makes the next one 10.
  for (const QueuedWrite& w : writes) nextId_ = std::max(nextId_, w.id + 1);
  writes_ = std::move(writes);
}

void SendQueue::save() {
  if (file_.empty()) return;
  // Turned into text by the writer: with two runs' ghosts queued that is
  // several milliseconds, on the frame that finished the race.
  lastSave_ = writer_->write(
      file_,
      [writes = writes_] {
        // Works on its own copy, so the queue may change while the text is being built.
        nlohmann::json list = nlohmann::json::array();
        for (const QueuedWrite& w : writes) {
          nlohmann::json entry = {{"id", w.id}, {"kind", QueuedWrite::kindName(w.kind)}, {"player", w.player},
                                  {"value", w.value}};
          if (w.kind != QueuedWrite::Kind::Money) {
            entry["level"] = w.level;
            entry["ghost"] = w.ghost;
            // Left out when empty; readWrite() takes a missing key as empty.
            if (!w.inputs.empty()) entry["inputs"] = w.inputs;
          }
          list.push_back(std::move(entry));
        }
        const nlohmann::json j = {{"format", kFormat}, {"writes", std::move(list)}};
        // With the replace handler, invalid UTF-8 in a name or ghost becomes a replacement
        // character; the default handler would throw.
        return j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
      },
      0600);
}

}  // namespace wompel
