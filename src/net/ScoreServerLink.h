#pragma once
// Where the score server is and who we are to it: the base URL and API token
// the app fills in from its configuration, and the player secrets the server
// hands out on registration. Lives in the engine as a system, so every
// WebRequest of every scene finds it without a global.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/EngineSystem.h"
#include "platform/UserFolders.h"

namespace wompel {

struct ScoreServerSettings {
  std::string baseUrl;   // ends in "/api/v2/"
  std::string apiToken;  // secret: never logged
  // The player secrets file; empty keeps them in memory only (tests).
  std::filesystem::path secretsFile;
};

// Full nickname -> secret, kept in a file of mode 0600. Secrets never reach the log.
class PlayerSecrets {
public:
  static constexpr const char* kFileName = "player-secrets.json";

  explicit PlayerSecrets(std::filesystem::path file = {}, WarningSink warn = {});

  // Empty when none is known.
  std::string get(std::string_view nickname) const;
  // Keeps it when it looks like a secret (1 to 512 visible ASCII characters);
  // false, and nothing kept, otherwise.
  bool set(const std::string& nickname, const std::string& secret);
  static bool plausible(std::string_view secret);
  // After a rename the server keeps the player's secret; so do we.
  void move(const std::string& from, const std::string& to);
  size_t size() const { return secrets_.size(); }

private:
  void load();
  void save();

  std::filesystem::path file_;
  WarningSink warn_;
  std::map<std::string, std::string, std::less<>> secrets_;
};

class ScoreServerLink : public EngineSystem {
public:
  explicit ScoreServerLink(ScoreServerSettings settings, WarningSink warn = {})
      : settings_(std::move(settings)), secrets_(settings_.secretsFile, std::move(warn)) {}

  const ScoreServerSettings& settings() const { return settings_; }
  PlayerSecrets& secrets() { return secrets_; }

private:
  ScoreServerSettings settings_;
  PlayerSecrets secrets_;
};

}  // namespace wompel
