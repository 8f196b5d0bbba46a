/*
 * Keeps settings in memory and saves them as one JSON file through a background writer. Changes
 * only set a dirty flag, which the per-frame call turns into a hand-over once the delay has
 * passed. The number the writer returns for that save is kept until its outcome is known, and a
 * failed save sets the flag again. A flush takes the same steps without the delay and waits for
 * the result.
 */
#include "platform/FileSettingsStore.h"

namespace wompel {

namespace {
// Progress and money live here; other users of the machine have no business reading them.
constexpr unsigned kFileMode = 0600;
}  // namespace

FileSettingsStore::FileSettingsStore(std::filesystem::path file, WarningSink warn,
                                     std::shared_ptr<BackgroundFileWriter> writer)
    : file_(std::move(file)),
      warn_(orStderr(std::move(warn))),
      writer_(writer ? std::move(writer) : std::make_shared<BackgroundFileWriter>()) {
  load();
}

FileSettingsStore::~FileSettingsStore() { close(); }

void FileSettingsStore::load() {
  std::string error;
  if (!ensureDirectory(file_.parent_path(), &error)) {
    warn_("settings: " + error + "; settings will not be saved");
    return;
  }
  removeStaleTemporaries(file_);
  std::optional<std::string> text = readWholeFile(file_, &error);
  if (!text && error.empty()) return;  // fresh install
  std::optional<MemorySettingsStore> parsed;
  if (text) parsed = MemorySettingsStore::fromJson(*text, &error);
  if (parsed) {
    values_ = std::move(*parsed);
    return;
  }
  // Reached after a read error or a parse error; values_ is still empty at this point.
  setAside_ = setAsideWithWarning(file_, "settings", error, warn_);
}

void FileSettingsStore::setInt(const std::string& key, int32_t value) {
  values_.setInt(key, value);
  markDirty();
}

void FileSettingsStore::setString(const std::string& key, const std::string& value) {
  bool changed = false;
  std::string clean = validUtf8(value, &changed);
  if (changed) warn_("settings: text for \"" + validUtf8(key) + "\" is not valid UTF-8; stored with replacements");
  values_.setString(key, clean);
  markDirty();
}

void FileSettingsStore::deleteAll() {
  values_.deleteAll();
  markDirty();
}

void FileSettingsStore::handOver() {
  // A snapshot, turned into text by the writer (a ghost text kept here is
  // hundreds of kilobytes).
  saving_ = writer_->write(file_, [values = values_] { return values.toJson(2) + "\n"; }, kFileMode);
  // Cleared at hand-over, not at completion: a change made while the writer runs sets it again and
  // so gets a save of its own.
  dirty_ = false;
  dirtySeenAt_.reset();
}

bool FileSettingsStore::checkSave() {
  if (saving_ == 0) return true;
  const BackgroundFileWriter::FileState s = writer_->state(file_);
  if (!s.settled(saving_)) return false;
  if (!s.onDisk(saving_)) {
    warn_("settings: could not save (" + s.error + "); will retry");
    dirty_ = true;
  }
  saving_ = 0;
  return true;
}

void FileSettingsStore::flush() {
  // The new number replaces that of a save still running, so the wait below is for the latest
  // snapshot.
  if (dirty_) handOver();
  if (saving_ == 0) return;
  writer_->waitUntilWritten(file_, saving_);
  checkSave();
  dirtySeenAt_.reset();
}

void FileSettingsStore::flushIfDirty(double nowSeconds) {
  // After a failure wait another delay rather than retrying every frame.
  if (saving_ != 0 && checkSave() && dirty_) dirtySeenAt_ = nowSeconds;
  // Changes made during a save wait for it to settle. If the first dirty call comes at 10.0, it
  // only notes the time; the first call at 12.0 or later hands over.
  if (!dirty_ || saving_ != 0) return;
  if (!dirtySeenAt_) {
    dirtySeenAt_ = nowSeconds;
    return;
  }
  if (nowSeconds - *dirtySeenAt_ >= kFlushDelaySeconds) handOver();
}

void FileSettingsStore::close() { flush(); }

}  // namespace wompel
