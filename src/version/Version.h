#pragma once
// The version both programs report with --version: the project version from
// CMake and, when built from a git checkout, the commit.
#include <string>

namespace wompel {

extern const char* const kVersion;
extern const char* const kGitCommit;  // empty outside a checkout

// "wompelcar 1.0.0 (commit 0123456789ab)" or "wompelcar 1.0.0".
inline std::string versionLine(const std::string& program) {
  std::string line = program + " " + kVersion;
  if (*kGitCommit) line += std::string(" (commit ") + kGitCommit + ")";
  return line;
}

}  // namespace wompel
