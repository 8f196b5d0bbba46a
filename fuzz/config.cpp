// The config file and the environment: input = file content, then NUL-separated
// NAME=VALUE environment entries. Loading never throws, the token never shows
// in the printed form, and a second load with the same environment gives the
// same configuration (what the first load saved reads back).
#include "FuzzSupport.h"
#include "app/Config.h"

using namespace wompel;

namespace {

std::string full(const Config& c) { return c.toString() + "apiToken=" + c.apiToken + "\n"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::splitAtNul(fuzz::asText(data, size));
  const auto dir = fuzz::scratchDir() / "config";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  const auto file = dir / Config::kFileName;
  fuzz::writeFile(file, parts[0]);

  const EnvLookup env = [&parts](const std::string& name) -> std::optional<std::string> {
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].starts_with(name + "=")) return parts[i].substr(name.size() + 1);
    }
    return std::nullopt;
  };
  const WarningSink quiet = fuzz::warning;

  const Config first = Config::load(file, env, quiet);
  const std::string shown = first.toString();
  if (shown.find("apiToken = (set, hidden)\n") == std::string::npos &&
      shown.find("apiToken = (none)\n") == std::string::npos) {
    fuzz::fail("the token line is not masked");
  }
  const std::string saved = readWholeFile(file, nullptr).value_or("(no file)");
  const Config second = Config::load(file, env, quiet);
  if (full(first) != full(second)) {
    fuzz::fail("a second load differs:\n" + full(first) + "---\n" + full(second) + "--- file between:\n" + saved);
  }
  return 0;
}
