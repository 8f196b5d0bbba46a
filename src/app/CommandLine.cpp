/*
 * Turns the program's arguments into a CommandLine and lays its values over a Config. One table,
 * kOptions, drives both the parser and the help text: parseCommandLine looks each name up there,
 * and the option's kind decides whether a value is needed and how setValue checks and stores it.
 * Parsing stops at the first error, which comes back as text in the result. applyTo is a separate
 * step, meant to run once the Config has been loaded.
 */
#include "app/CommandLine.h"

#include <charconv>

#include "platform/present/Gfx.h"
#include "race/Autopilot.h"

namespace wompel {

namespace {

// Upper bound for each Count option; it fits in an int, so an accepted number needs no further
// range check.
constexpr int kMaxFrames = 1'000'000'000;

// Driver: a flag that may be followed by a driver word (--autopilot novice).
enum class Kind { Flag, Text, Count, Window, Renderer, Driver };

// One row of the table. The kind decides which member pointer must be set, because setValue and
// the parser use it without a null check: Flag needs flag, Text and Renderer need text, Count
// needs count, and Driver needs both flag and text. Window needs none, since its value goes
// straight into CommandLine::window.
struct Option {
  const char* name;
  Kind kind;
  const char* valueName;
  const char* help;
  bool CommandLine::*flag = nullptr;
  std::string CommandLine::*text = nullptr;
  std::optional<int> CommandLine::*count = nullptr;
  int minimum = 0;
};

// The rows are filled by position, so an option that stores text passes nullptr for the flag
// before it. Their order is also the order in the help text.
const Option kOptions[] = {
    {"--headless", Kind::Flag, "", "run without a window or sound", &CommandLine::headless},
    {"--scene", Kind::Text, "NAME", "start with this scene", nullptr, &CommandLine::scene},
    {"--frames", Kind::Count, "N", "quit after N frames (N >= 1)", nullptr, nullptr, &CommandLine::frames, 1},
    {"--dump-settings", Kind::Flag, "", "print the stored settings as JSON and quit",
     &CommandLine::dumpSettings},
    {"--data-dir", Kind::Text, "DIR", "keep settings and data in DIR", nullptr, &CommandLine::dataDir},
    {"--config", Kind::Text, "FILE", "read the configuration from FILE", nullptr, &CommandLine::configFile},
    {"--screenshot", Kind::Text, "FILE", "write a PNG of the screen to FILE and quit", nullptr,
     &CommandLine::screenshot},
    {"--after-frames", Kind::Count, "N", "take the screenshot after N frames (N >= 0)", nullptr, nullptr,
     &CommandLine::afterFrames, 0},
    {"--autopilot", Kind::Driver, "[expert|novice]",
     "let a bot drive the car: expert (default) or novice (sees obstacles on screen, reacts in 0.3 s)",
     &CommandLine::autopilot, &CommandLine::autopilotDriver},
    {"--race-loop", Kind::Flag, "", "with --autopilot: race again after each finish, every second time via the map",
     &CommandLine::raceLoop},
    {"--record-race", Kind::Text, "FILE",
     "drive --scene (default: the brewery) headless with the autopilot, write the race's record to FILE and quit",
     nullptr, &CommandLine::recordRace},
    {"--verify-race", Kind::Text, "FILE", "run the race recorded in FILE again headless; exit 1 when it differs",
     nullptr, &CommandLine::verifyRace},
    {"--fullscreen", Kind::Flag, "", "start in full screen", &CommandLine::fullscreen},
    {"--window", Kind::Window, "WxH", "window size, e.g. 1280x720"},
    {"--renderer", Kind::Renderer, "NAME", "auto, software or gpu (auto: software where OpenGL has no GPU)", nullptr,
     &CommandLine::renderer},
    {"--frame-log", Kind::Text, "FILE", "in a window: write each frame's start and work time to FILE (CSV)", nullptr,
     &CommandLine::frameLog},
    {"--version", Kind::Flag, "", "print the version and quit", &CommandLine::version},
    {"--help", Kind::Flag, "", "show this help", &CommandLine::help},
};

// Matches the whole name only, with no abbreviations. The pointer leads into the static table and
// stays valid; null means the name is unknown.
const Option* findOption(const std::string& name) {
  if (name == "-h") return findOption("--help");
  for (const Option& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Fills one option from its value; an error text when the value is bad.
std::string setValue(CommandLine& out, const Option& option, const std::string& value) {
  switch (option.kind) {
    case Kind::Flag:
      return "";
    case Kind::Text:
      if (value.empty()) return std::string(option.name) + " needs a non-empty " + option.valueName;
      out.*option.text = value;
      return "";
    case Kind::Count: {
      int number = 0;
      // from_chars stops at the first character that is not part of the number, so "12x" is caught
      // by comparing end with the end of the text. A number too large for int sets ec. The minimum
      // then separates the options: 0 is fine for --after-frames but not for --frames.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || number < option.minimum ||
          number > kMaxFrames) {
        return std::string(option.name) + " needs a whole number from " + std::to_string(option.minimum) +
               ", not \"" + value + "\"";
      }
      out.*option.count = number;
      return "";
    }
    case Kind::Driver:
      // Reached only for the "--autopilot=novice" form, where an unknown word is an error. Without
      // "=", the parser handles the option itself.
      if (!parseAutopilotDriver(value)) return std::string(option.name) + " takes expert or novice, not \"" + value + "\"";
      out.*option.flag = true;
      out.*option.text = value;
      return "";
    case Kind::Renderer:
      if (!parseRendererChoice(value)) return std::string(option.name) + " needs auto, software or gpu, not \"" + value + "\"";
      out.*option.text = value;
      return "";
    case Kind::Window:
      out.window = parseWindowSize(value);
      if (!out.window) {
        return "--window needs WxH with both sides from " + std::to_string(kMinWindowSide) + " to " +
               std::to_string(kMaxWindowSide) + ", not \"" + value + "\"";
      }
      return "";
  }
  return "";
}

}  // namespace

// Only values that were given replace those in config; an empty string or missing size leaves them
// alone. The full screen flag can only switch it on.
void CommandLine::applyTo(Config& config) const {
  if (!dataDir.empty()) config.dataDir = dataDir;
  if (fullscreen) config.fullscreen = true;
  if (!renderer.empty()) config.renderer = renderer;
  if (window) {
    config.windowWidth = window->width;
    config.windowHeight = window->height;
  }
}

CommandLineResult parseCommandLine(const std::vector<std::string>& args) {
  CommandLineResult result;
  CommandLine& out = result.options;
  // Returns a copy of the result with the message set. The options read before the error are still
  // in it, so callers must check ok() before using them.
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Splits at the first "=" only, so "--config=a=b.json" gives the value "a=b.json". A value
    // that is present but empty, as in "--scene=", differs from a missing one and is refused by
    // setValue.
    if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const Option* option = findOption(name);
    if (!option) {
      return fail(name.starts_with("-") ? "unknown option \"" + name + "\""
                                        : "unexpected argument \"" + name + "\"");
    }
    if (option->kind == Kind::Flag) {
      if (value) return fail(std::string(option->name) + " takes no value");
      out.*option->flag = true;
      continue;
    }
    // The next argument is taken only if it is a driver word. In "--autopilot --headless" the
    // second flag is left for the next round, and the driver keeps its earlier value, "expert"
    // unless set before.
    if (option->kind == Kind::Driver && !value) {
      out.*option->flag = true;
      if (i + 1 < args.size() && parseAutopilotDriver(args[i + 1])) out.*option->text = args[++i];
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return fail(std::string(option->name) + " needs " + option->valueName);
      // Steps over the value so that the loop does not read it as an option. It is taken as it
      // stands, even if it begins with dashes.
      value = args[++i];
    }
    if (auto error = setValue(out, *option, *value); !error.empty()) return fail(error);
  }
  // Checked after the loop, so the two flags of a pair may come in either order.
  if (out.afterFrames && out.screenshot.empty()) return fail("--after-frames needs --screenshot");
  if (out.raceLoop && !out.autopilot) return fail("--race-loop needs --autopilot");
  return result;
}

CommandLineResult parseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Starts at 1 to skip the program name. A null entry becomes an empty string, because building a
  // std::string from a null pointer is undefined.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return parseCommandLine(args);
}

std::string usageText(const std::string& program) {
  std::string text = "Usage: " + program + " [options]\n\nOptions:\n";
  for (const Option& option : kOptions) {
    std::string left = std::string("  ") + option.name;
    // Flags have an empty valueName, not a null one; reading its first character relies on that.
    if (*option.valueName) left += std::string(" ") + option.valueName;
    // Help texts start at column 24 where the left part allows it, and at least two spaces after
    // it otherwise. "  --headless" has 12 characters and is padded to 24; the autopilot entry has
    // 29 and grows to 31.
    left.resize(std::max<size_t>(left.size() + 2, 24), ' ');
    text += left + option.help + "\n";
  }
  text +=
      "\nEnvironment: WOMPEL_SERVER_URL, WOMPEL_API_TOKEN, WOMPEL_IMPRINT_URL, WOMPEL_PRIVACY_URL,\n"
      "WOMPEL_STORE_URL, WOMPEL_WINDOW_WIDTH, WOMPEL_WINDOW_HEIGHT, WOMPEL_FULLSCREEN,\n"
      "WOMPEL_DATA_DIR, WOMPEL_OFFLINE (see docs/settings.md).\n";
  return text;
}

}  // namespace wompel
