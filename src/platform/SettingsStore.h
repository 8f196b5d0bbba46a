#pragma once
// The stored settings: integers and texts by key, kept across runs.
#include <cstdint>
#include <string>

namespace wompel {

class SettingsStore {
public:
  virtual ~SettingsStore() = default;
  // Absent keys read as 0 and as the empty text.
  virtual int32_t getInt(const std::string& key) const = 0;
  virtual void setInt(const std::string& key, int32_t value) = 0;
  virtual std::string getString(const std::string& key) const = 0;
  virtual void setString(const std::string& key, const std::string& value) = 0;
  virtual bool hasKey(const std::string& key) const = 0;
  // Makes every write so far durable.
  virtual void flush() = 0;
  // Every key becomes absent.
  virtual void deleteAll() = 0;
  // The engine calls this once per frame with its unscaled time in seconds, so
  // a store that saves lazily can write pending values. Nothing to do by default.
  virtual void flushIfDirty(double /*nowSeconds*/) {}
  // All entries as a JSON object text, {"ints":{...},"texts":{...}} (for --dump-settings and tests).
  virtual std::string toJson() const = 0;
};

}  // namespace wompel
