/*
 * Resolves resource names to files under one asset folder and reads them whole. The name lookups
 * go through findFile, which gives a path relative to that folder, or an empty string. loadText
 * then reads that path, while prefabPath and scenePath only join it to the folder and open
 * nothing.
 */
#include "platform/Resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Log.h"

namespace wompel {

namespace fs = std::filesystem;

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

Resources::Resources(std::string assetDir, Log& log) : assetDir_(std::move(assetDir)), log_(log) {}

std::string Resources::assetPath(std::string_view relative) const {
  return (fs::path(assetDir_) / fs::path(relative)).string();
}

std::optional<std::string> Resources::readFile(std::string_view relative) const {
  std::string path = assetPath(relative);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    log_.warn("Cannot read asset " + path);
    return std::nullopt;
  }
  std::ostringstream ss;
  // For an empty file this insertion sets failbit on ss, yet str() still gives an empty string, so
  // the caller gets a value and not nullopt.
  ss << in.rdbuf();
  return ss.str();
}

std::optional<std::string> Resources::loadText(std::string_view name) const {
  std::string found = findFile("text", name, ".txt");
  if (found.empty()) {
    log_.warn("No text resource \"" + std::string(name) + "\"");
    return std::nullopt;
  }
  return readFile(found);
}

std::string Resources::findFile(std::string_view folder, std::string_view name, std::string_view ext) const {
  // Names are plain file names; anything with a path separator is not a resource name.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name == "." || name == "..")
    return {};
  fs::path dir = fs::path(assetDir_) / folder;
  std::string exact = std::string(name) + std::string(ext);
  std::error_code ec;
  // The exact spelling is tried first, so it wins over files that differ only in case and needs no
  // directory scan.
  if (fs::is_regular_file(dir / exact, ec)) return (fs::path(folder) / exact).string();
  // With the error_code overloads a missing folder does not throw: ec is set, the loop body never
  // runs and the result is empty.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string file = it->path().filename().string();
    if (equalsIgnoreCase(file, exact) && it->is_regular_file(ec)) return (fs::path(folder) / file).string();
  }
  return {};
}

std::string Resources::prefabPath(std::string_view name) const {
  std::string rel = findFile("prefabs", name, ".json");
  return rel.empty() ? rel : assetPath(rel);
}

std::string Resources::scenePath(std::string_view name) const {
  std::string rel = findFile("scenes", name, ".json");
  return rel.empty() ? rel : assetPath(rel);
}

}  // namespace wompel
