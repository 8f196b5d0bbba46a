// The player secrets file: any content loads (a damaged file is set aside),
// and only secrets that look like one are handed out, since they go into a
// request header.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "net/ScoreServerLink.h"

using namespace wompel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  const auto dir = fuzz::scratchDir() / "secrets";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  const auto file = dir / PlayerSecrets::kFileName;
  fuzz::writeFile(file, text);

  const PlayerSecrets secrets(file, fuzz::warning);
  const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_object() && doc.contains("players") && doc["players"].is_object()) {
    for (const auto& [name, value] : doc["players"].items()) {
      const std::string secret = secrets.get(name);
      if (!secret.empty() && !PlayerSecrets::plausible(secret)) fuzz::fail("implausible secret handed out");
    }
  }
  return 0;
}
