#pragma once
// Stored settings held only in memory: the store for tests, and the value
// table behind FileSettingsStore.
#include <map>
#include <optional>
#include <string>

#include "platform/SettingsStore.h"

namespace wompel {

class MemorySettingsStore : public SettingsStore {
public:
  int32_t getInt(const std::string& key) const override;
  void setInt(const std::string& key, int32_t value) override;
  std::string getString(const std::string& key) const override;
  void setString(const std::string& key, const std::string& value) override;
  bool hasKey(const std::string& key) const override;
  void flush() override {}
  void deleteAll() override;
  std::string toJson() const override;

  // The same document as toJson(), indented for a file people may read.
  std::string toJson(int indent) const;
  // Reads a document of the toJson() form; nullopt with a reason in *error when
  // it is not one (bad JSON, unknown members, a value of the wrong kind, an
  // integer outside 32 bits).
  static std::optional<MemorySettingsStore> fromJson(const std::string& text, std::string* error);

  size_t size() const { return ints_.size() + texts_.size(); }
  // Same keys with the same values (the base class holds nothing to compare).
  bool operator==(const MemorySettingsStore& o) const { return ints_ == o.ints_ && texts_ == o.texts_; }

private:
  // Integers and texts are separate namespaces: the same key may exist in both.
  std::map<std::string, int32_t> ints_;
  std::map<std::string, std::string> texts_;
};

}  // namespace wompel
