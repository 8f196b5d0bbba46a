#pragma once
// Stored settings kept in one JSON file, {"ints":{...},"texts":{...}}.
//
// Durability: flush() writes the file atomically (see writeFileAtomically), so
// a crash leaves the previous or the new state, never a mix. Writes without a
// flush are saved by close() / the destructor, and — to lose little on a crash —
// by flushIfDirty(now), which the frame loop calls every frame: the file is
// written once the store has been dirty for kFlushDelaySeconds, so a burst of
// writes costs one file write.
//
// A file that cannot be read as settings is moved aside (never deleted) with a
// warning, and the store starts empty, i.e. from the defaults.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/MemorySettingsStore.h"
#include "platform/UserFolders.h"

namespace wompel {

class FileSettingsStore : public SettingsStore {
public:
  static constexpr double kFlushDelaySeconds = 2.0;
  static constexpr const char* kFileName = "settings.json";

  // Loads `file` (absent: empty store). Its folder is created when needed.
  explicit FileSettingsStore(std::filesystem::path file, WarningSink warn = {});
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
  // Writes the file if anything changed since the last save. A failed write is
  // logged; the values stay in memory and the next flush tries again.
  void flush() override;
  void deleteAll() override;
  std::string toJson() const override { return values_.toJson(); }

  // Call every frame with a monotonic time in seconds (the engine does).
  void flushIfDirty(double nowSeconds) override;
  // Where later warnings go (the engine points it at its log).
  void setWarningSink(WarningSink warn) { warn_ = orStderr(std::move(warn)); }
  // Saves pending writes; the store stays usable. The destructor calls it.
  void close();

  bool dirty() const { return dirty_; }
  const std::filesystem::path& path() const { return file_; }
  // Where the damaged file was moved at load, if it was.
  const std::optional<std::filesystem::path>& setAsidePath() const { return setAside_; }

private:
  void load();
  void markDirty() { dirty_ = true; }

  std::filesystem::path file_;
  WarningSink warn_;
  MemorySettingsStore values_;
  bool dirty_ = false;
  std::optional<double> dirtySeenAt_;
  std::optional<std::filesystem::path> setAside_;
};

}  // namespace wompel
