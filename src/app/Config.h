#pragma once
// The game's configuration: a JSON file in the user config folder
// ($XDG_CONFIG_HOME/wompelcar/config.json), then WOMPEL_* environment
// variables on top, then the command line (CommandLine::applyTo).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UserFolders.h"

namespace wompel {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};
inline constexpr int kMinWindowSide = 160;
inline constexpr int kMaxWindowSide = 16384;
// "1280x720" (also "1280X720"); nullopt unless both sides are whole numbers in
// kMinWindowSide..kMaxWindowSide.
std::optional<WindowSize> parseWindowSize(std::string_view text);

// Length of a generated API token: letters and digits only.
inline constexpr size_t kApiTokenLength = 60;
// A fresh token from the kernel's random source; nullopt when there is none.
std::optional<std::string> generateApiToken();

struct Config {
  // Empty: the game runs the score server embedded, on 127.0.0.1. Otherwise
  // the base URL of the requests: load() adds the API path "/api/v2/" to an
  // address without it ("http://host:8080").
  std::string serverUrl;
  // Secret. Only ever sent to the score server; never logged or printed.
  std::string apiToken;
  std::string imprintUrl = "https://wompelcar.example.org/impressum";
  std::string privacyUrl = "https://wompelcar.example.org/datenschutz";
  std::string storeUrl = "https://wompelcar.example.org/download";
  int windowWidth = 1280;
  int windowHeight = 720;
  bool fullscreen = false;
  // Empty: userDataDir().
  std::string dataDir;
  // No network at all: the game behaves as without an internet connection.
  bool offline = false;
  // The window's renderer: "auto" (software where OpenGL would rasterise on the
  // CPU), "software" or "gpu".
  std::string renderer = "auto";

  bool usesEmbeddedServer() const { return serverUrl.empty() && !offline; }
  std::filesystem::path dataFolder(const EnvLookup& env = systemEnv) const;
  // One "key = value" line per setting, the token masked.
  std::string toString() const;

  static constexpr const char* kFileName = "config.json";
  static std::filesystem::path defaultFile(const EnvLookup& env = systemEnv);

  // Reads `file` and applies the environment. A missing file is created with the
  // defaults; a damaged one is moved aside with a warning and the defaults are
  // used. With no server URL and no token, a token is generated and kept in the
  // file (mode 0600), so the embedded server keeps it across runs. Never throws.
  static Config load(const std::filesystem::path& file, const EnvLookup& env = systemEnv,
                     WarningSink warn = {});
};

}  // namespace wompel
