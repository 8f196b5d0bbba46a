/*
 * Gives the fuzz targets input splitting, a scratch folder, file writing, an asset path and
 * reporting. Errors in the folder or file helpers go through the same abort as a target's own
 * findings, so a full disk also ends the run as a crash.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace wompel::fuzz {

namespace fs = std::filesystem;

// N NULs give N + 1 parts, empty ones included: "a", NUL, NUL, "b" becomes "a", "", "b". Empty
// text gives one empty part, so callers may read parts[0] unchecked.
std::vector<std::string> splitAtNul(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t nul = text.find('\0', start);
    parts.emplace_back(text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) return parts;
    start = nul + 1;
  }
}

namespace {
struct Scratch {
  fs::path path;
  Scratch() {
    // mkdtemp replaces the six X in place, so pattern then holds the real name.
    std::string pattern = (fs::temp_directory_path() / "wompel-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail("no scratch folder");
    path = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};
}  // namespace

const fs::path& scratchDir() {
  static Scratch scratch;
  return scratch.path;
}

void writeFile(const fs::path& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) fail("cannot write " + file.string());
}

std::string assetDir() {
  // A variable set to nothing counts as unset.
  if (const char* dir = std::getenv("WOMPEL_ASSET_DIR"); dir && *dir) return dir;
#ifdef WOMPEL_SOURCE_ASSET_DIR
  return WOMPEL_SOURCE_ASSET_DIR;
#else
  return {};
#endif
}

void warning(const std::string& line) {
  static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "warning: %s\n", line.c_str());
}

void fail(const std::string& why) {
  std::fprintf(stderr, "fuzz target check failed: %s\n", why.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace wompel::fuzz
