#pragma once
// Reply bodies as one line, members in the order they were set. A byte that is
// not UTF-8 (a name stored before the text checks) becomes U+FFFD instead of
// throwing halfway through a reply.
#include <nlohmann/json.hpp>
#include <string>

namespace wompel::server {

inline std::string dumpJson(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace wompel::server
