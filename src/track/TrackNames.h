#pragma once
// Track objects classify things by lower-cased parts of their names.
#include <string>
#include <string_view>

namespace wompel {

inline std::string lowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// `word` must be lower case.
inline bool nameContains(std::string_view name, std::string_view word) {
  return lowerName(name).find(word) != std::string::npos;
}

}  // namespace wompel
