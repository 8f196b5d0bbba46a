#pragma once
// Where the game keeps its per-user files, and the careful file writes they need.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace wompel {

// Looks up an environment variable; nullopt when unset. Injectable so tests
// need not touch the real environment.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
// Receives warnings meant for the log. The engine wires it to its log.
using WarningSink = std::function<void(const std::string&)>;

// The process environment; unset and empty variables both read as nullopt.
std::optional<std::string> systemEnv(const std::string& name);
// Writes the line to stderr. Used when no sink is given.
void warnToStderr(const std::string& message);
// The sink itself, or warnToStderr when it is empty.
WarningSink orStderr(WarningSink sink);

// $XDG_DATA_HOME/wompelcar, else ~/.local/share/wompelcar. Relative XDG values
// are ignored, as the XDG rules ask.
std::filesystem::path userDataDir(const EnvLookup& env = systemEnv);
// $XDG_CONFIG_HOME/wompelcar, else ~/.config/wompelcar.
std::filesystem::path userConfigDir(const EnvLookup& env = systemEnv);

// Creates the folder and its parents (new ones with mode 0700). False with a
// message in *error when that fails.
bool ensureDirectory(const std::filesystem::path& dir, std::string* error);

// Replaces `file` with `content` so that a crash at any moment leaves either the
// old or the new file whole: temporary file in the same folder, fsync, rename,
// fsync of the folder. The new file gets `mode`. False with a message on failure;
// the old file is then untouched.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& content,
                         unsigned mode, std::string* error);

// Removes temporary files that writeFileAtomically left next to `file` when a
// process died mid-write (only those of other processes no longer running).
void removeStaleTemporaries(const std::filesystem::path& file);

// Renames a damaged file to "<name>.damaged-YYYYMMDD-HHMMSS[-n]" next to it, never
// overwriting anything. Returns the new path, or nullopt with a message.
std::optional<std::filesystem::path> setAsideDamagedFile(const std::filesystem::path& file,
                                                         std::string* error);

// setAsideDamagedFile with the warning "<area>: <file> is damaged (<reason>); moved to
// <copy>, starting from defaults" (or why it could not be moved).
std::optional<std::filesystem::path> setAsideWithWarning(const std::filesystem::path& file,
                                                         const std::string& area, const std::string& reason,
                                                         const WarningSink& warn);

// Reads a whole file. nullopt when it does not exist; throws nothing. *error is
// set when it exists but cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::string* error);

// The text with every invalid UTF-8 sequence replaced by U+FFFD; `changed` tells
// whether anything was replaced.
std::string validUtf8(const std::string& text, bool* changed = nullptr);

}  // namespace wompel
