// The server's request body reader, checked against a general JSON parser:
// what it accepts is a JSON object with the same members and values, and a
// JSON object within its limits is never refused as invalid.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "server/FlatJson.h"

using namespace wompel;
using namespace wompel::server;
using nlohmann::json;

namespace {

void sameValue(const std::string& key, const FlatValue& flat, const json& value) {
  auto differs = [&](const char* what) { fuzz::fail("member \"" + key + "\": " + what); };
  switch (flat.kind) {
    case FlatValue::Kind::Text:
      if (!value.is_string() || value.get<std::string>() != flat.text) differs("text differs");
      break;
    case FlatValue::Kind::Integer:
      if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() != static_cast<std::uint64_t>(flat.integer) || flat.integer < 0)
          differs("integer differs");
      } else if (!value.is_number_integer() || value.get<std::int64_t>() != flat.integer) {
        differs("integer differs");
      }
      break;
    case FlatValue::Kind::OtherNumber:
      if (!value.is_number()) differs("not a number");
      break;
    case FlatValue::Kind::Bool:
      if (!value.is_boolean() || value.get<bool>() != flat.boolean) differs("bool differs");
      break;
    case FlatValue::Kind::Null:
      if (!value.is_null()) differs("not null");
      break;
    case FlatValue::Kind::Nested:
      if (!value.is_array() && !value.is_object()) differs("not nested");
      break;
  }
}

// Depth of the deepest container below the top-level object's members.
int depthOf(const json& j) {
  if (!j.is_structured()) return 0;
  int deepest = 0;
  for (const auto& child : j) deepest = std::max(deepest, depthOf(child));
  return deepest + 1;
}

// JSON sets no range for numbers; the general parser refuses those beyond a
// double (1e999), the body reader keeps them as "other number". Both are fine.
bool numberTooLarge(std::string_view text) {
  try {
    (void)json::parse(text.begin(), text.end());
  } catch (const json::out_of_range&) {
    return true;
  } catch (const json::exception&) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  FlatObject flat;
  const FlatResult result = parseFlatObject(text, flat);
  const json general = json::parse(text.begin(), text.end(), nullptr, false);
  const bool isObject = !general.is_discarded() && general.is_object();

  if (result == FlatResult::Ok) {
    if (!isObject && !numberTooLarge(text)) fuzz::fail("accepted what is not a JSON object");
    if (!isObject) return 0;
    if (flat.size() != general.size()) fuzz::fail("member count differs");
    for (const auto& [key, value] : flat) {
      const auto it = general.find(key);
      if (it == general.end()) fuzz::fail("member \"" + key + "\" not in the JSON object");
      sameValue(key, value, *it);
    }
  } else if (result == FlatResult::Invalid && isObject) {
    // The general parser skips a byte order mark and stops at a NUL byte; the
    // body reader does neither, rightly.
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return 0;
    bool withinLimits = general.size() <= kMaxFlatMembers;
    for (const auto& member : general) withinLimits = withinLimits && depthOf(member) <= kMaxFlatDepth;
    if (withinLimits) fuzz::fail("refused a JSON object within the limits");
  }
  return 0;
}
