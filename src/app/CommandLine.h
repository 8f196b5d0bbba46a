#pragma once
// The game's command-line flags.
#include <optional>
#include <string>
#include <vector>

#include "app/Config.h"

namespace wompel {

struct CommandLine {
  bool headless = false;         // --headless: no window, no sound card
  std::string scene;             // --scene NAME: start here instead of the first scene
  std::optional<int> frames;     // --frames N: quit after N frames
  bool dumpSettings = false;     // --dump-settings: print the stored settings as JSON and quit
  std::string dataDir;           // --data-dir DIR
  std::string configFile;        // --config FILE
  std::string screenshot;        // --screenshot FILE: write a PNG ...
  std::optional<int> afterFrames;  // --after-frames N: ... after N frames
  bool autopilot = false;        // --autopilot: a bot drives the car
  std::string autopilotDriver = "expert";  // --autopilot novice: the first-time player
  bool raceLoop = false;         // --race-loop: with --autopilot, race again after each finish
  std::string recordRace;        // --record-race FILE: the autopilot's race of --scene, its record into FILE
  std::string verifyRace;        // --verify-race FILE: run the race recorded in FILE again and compare
  bool fullscreen = false;       // --fullscreen
  std::string frameLog;          // --frame-log FILE: every windowed frame's start and work time (CSV)
  std::optional<WindowSize> window;  // --window WxH
  std::string renderer;          // --renderer auto|software|gpu
  bool version = false;          // --version
  bool help = false;             // --help / -h

  // Command-line values win over the config file and the environment.
  void applyTo(Config& config) const;
  // The config file to read: --config, else Config::defaultFile().
  std::filesystem::path configPath(const EnvLookup& env = systemEnv) const {
    return configFile.empty() ? Config::defaultFile(env) : std::filesystem::path(configFile);
  }
};

struct CommandLineResult {
  CommandLine options;
  std::string error;  // empty when the arguments were understood
  bool ok() const { return error.empty(); }
};

// Flags take their value as the next argument or after "=" (--frames=100).
// Never throws; anything not understood is reported in `error`.
CommandLineResult parseCommandLine(const std::vector<std::string>& args);
CommandLineResult parseCommandLine(int argc, const char* const* argv);

std::string usageText(const std::string& program);

}  // namespace wompel
