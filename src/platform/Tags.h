#pragma once
// Tags as small numbers. A name is interned once (when a scene sets it, or in
// a static of the code that compares with it) and then compared as an integer;
// the names stay for scene files, logs and scripts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wompel {

struct TagId {
  uint32_t value = 0;  // 0 is "Untagged"
  constexpr bool operator==(const TagId&) const = default;
};

namespace tags {

// The id of the name, made on its first use. Thread-safe.
TagId intern(std::string_view name);
// The id of a name that has been interned, without adding it.
std::optional<TagId> find(std::string_view name);
// The name of an id; stays valid for the life of the program.
const std::string& name(TagId id);

inline constexpr TagId kUntagged{};

}  // namespace tags
}  // namespace wompel
