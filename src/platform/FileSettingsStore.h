#pragma once
// Stored settings kept in one JSON file, {"ints":{...},"texts":{...}}.
//
// Durability: every save replaces the file atomically (see writeFileAtomically),
// so a crash leaves the previous or the new state, never a mix. Writes are saved
// by flushIfDirty(now), which the frame loop calls every frame: once the store
// has been dirty for kFlushDelaySeconds it hands the file to a
// BackgroundFileWriter and the frame goes on (a burst of writes costs one save,
// and no frame waits for the disk). flush(), close() and the destructor wait
// until the file is on disk; on the browser's main thread, which must not wait
// for the writer (BackgroundFileWriter::mayWaitHere), flush() hands the file
// over at once and the next frames see how the save went.
//
// A file that cannot be read as settings is moved aside (never deleted) with a
// warning, and the store starts empty, i.e. from the defaults.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/BackgroundFileWriter.h"
#include "platform/MemorySettingsStore.h"
#include "platform/UserFolders.h"

namespace wompel {

class FileSettingsStore : public SettingsStore {
public:
  static constexpr double kFlushDelaySeconds = 2.0;
  static constexpr const char* kFileName = "settings.json";

  // Loads `file` (absent: empty store). Its folder is created when needed.
  // Saves go through `writer` (the engine's); without one the store makes its own.
  explicit FileSettingsStore(std::filesystem::path file, WarningSink warn = {},
                             std::shared_ptr<BackgroundFileWriter> writer = {});
  // The settings file in a data folder.
  static std::filesystem::path fileIn(const std::filesystem::path& dataDir) { return dataDir / kFileName; }
  ~FileSettingsStore() override;
  FileSettingsStore(const FileSettingsStore&) = delete;
  FileSettingsStore& operator=(const FileSettingsStore&) = delete;

  int32_t getInt(const std::string& key) const override { return values_.getInt(key); }
  void setInt(const std::string& key, int32_t value) override;
  std::string getString(const std::string& key) const override { return values_.getString(key); }
  // Invalid UTF-8 is stored with U+FFFD in its place (and a warning), so what is
  // read now is what is read after a restart.
  void setString(const std::string& key, const std::string& value) override;
  bool hasKey(const std::string& key) const override { return values_.hasKey(key); }
  // Writes the file if anything changed since the last save and waits until it
  // is on disk (a save handed over earlier included). A failed write is logged;
  // the values stay in memory and the next flush tries again.
  void flush() override;
  void deleteAll() override;
  std::string toJson() const override { return values_.toJson(); }

  // Call every frame with a monotonic time in seconds (the engine does). Hands
  // the file over once dirty for the delay, and logs a save that failed (then
  // it is tried again after another delay).
  void flushIfDirty(double nowSeconds) override;
  // Where later warnings go (the engine points it at its log).
  void setWarningSink(WarningSink warn) { warn_ = orStderr(std::move(warn)); }
  // Saves pending writes; the store stays usable. The destructor calls it.
  void close();

  // Changed since the last hand-over to the writer (or that save failed).
  bool dirty() const { return dirty_; }
  const std::filesystem::path& path() const { return file_; }
  // Where the damaged file was moved at load, if it was.
  const std::optional<std::filesystem::path>& setAsidePath() const { return setAside_; }

private:
  void load();
  void markDirty() { dirty_ = true; }
  void handOver();
  // Looks at the save in progress: done, or failed (logged, dirty again). False while it runs.
  bool checkSave();

  std::filesystem::path file_;
  WarningSink warn_;
  std::shared_ptr<BackgroundFileWriter> writer_;
  MemorySettingsStore values_;
  bool dirty_ = false;
  BackgroundFileWriter::Sequence saving_ = 0;  // the hand-over not yet seen written
  std::optional<double> dirtySeenAt_;
  std::optional<std::filesystem::path> setAside_;
};

}  // namespace wompel
