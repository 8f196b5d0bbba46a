#pragma once
// Files of the asset folder by name: texts, prefabs. The presentation module
// adds sprites, audio and video clips by name in its own systems.
#include <optional>
#include <string>
#include <string_view>


namespace wompel {

class Log;

class Resources {
public:
  Resources(std::string assetDir, Log& log);

  const std::string& assetDir() const { return assetDir_; }
  std::string assetPath(std::string_view relative) const;
  // The whole file, or nothing (with a log line) if it cannot be read.
  std::optional<std::string> readFile(std::string_view relative) const;
  // assets/text/<name>.txt
  std::optional<std::string> loadText(std::string_view name) const;
  // assets/prefabs/<name>.json (matched without regard to ASCII case); empty if absent.
  std::string prefabPath(std::string_view name) const;
  // assets/scenes/<name>.json (matched without regard to ASCII case); empty if absent.
  std::string scenePath(std::string_view name) const;

private:
  std::string findFile(std::string_view folder, std::string_view name, std::string_view ext) const;
  std::string assetDir_;
  Log& log_;
};

// ASCII case folding for names; other bytes (UTF-8 umlauts) stay as they are.
std::string asciiLower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace wompel
