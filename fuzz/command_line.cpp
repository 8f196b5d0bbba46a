// The command line: NUL-separated arguments. Parsing never throws; what it
// accepts applies to a configuration, and every accepted window size and
// frame count is within its limits.
#include "FuzzSupport.h"
#include "app/CommandLine.h"

using namespace wompel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = fuzz::splitAtNul(fuzz::asText(data, size));
  if (size == 0) args.clear();
  const CommandLineResult result = parseCommandLine(args);
  if (!result.ok()) return 0;
  const CommandLine& o = result.options;
  if (o.frames && *o.frames < 1) fuzz::fail("--frames below 1 accepted");
  if (o.afterFrames && (*o.afterFrames < 0 || o.screenshot.empty())) fuzz::fail("--after-frames accepted badly");
  if (o.window && (o.window->width < kMinWindowSide || o.window->width > kMaxWindowSide ||
                   o.window->height < kMinWindowSide || o.window->height > kMaxWindowSide)) {
    fuzz::fail("window size out of range accepted");
  }
  Config config;
  o.applyTo(config);
  (void)o.configPath([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  return 0;
}
