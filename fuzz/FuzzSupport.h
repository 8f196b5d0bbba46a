#pragma once
// Small helpers shared by the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wompel::fuzz {

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every NUL byte (a NUL separates the parts of a multi-part input).
std::vector<std::string> splitAtNul(std::string_view text);

// A private folder for this process, removed at exit.
const std::filesystem::path& scratchDir();

// Writes `content` to `file`, replacing it.
void writeFile(const std::filesystem::path& file, std::string_view content);

// The assets of the source tree (WOMPEL_ASSET_DIR wins).
std::string assetDir();

// Swallows warnings, or prints them when FUZZ_VERBOSE is set (to study a finding).
void warning(const std::string& line);

// A fault the target itself detected (a broken round trip and the like):
// prints the reason and aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& why);

}  // namespace wompel::fuzz
