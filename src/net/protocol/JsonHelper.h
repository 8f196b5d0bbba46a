#pragma once
// Lets the record writer and reader handle a bare array by wrapping it in an
// object whose member "Items" holds the array.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "net/protocol/RecordJson.h"

namespace wompel {

template <class T>
struct Wrapper {
  std::vector<T> Items;
  static constexpr auto fields() { return std::tuple{field("Items", &Wrapper::Items)}; }
};

struct JsonHelper {
  // {"Items":[...]}; `prettyPrint` indents with four spaces.
  template <class T>
  static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false) {
    return toJson(Wrapper<T>{array}, prettyPrint);
  }

  // An object without "Items" gives an empty list; anything else than such an
  // object is an error.
  template <class T>
  static Result<std::vector<T>> FromJson(std::string_view json) {
    auto wrapper = fromJson<Wrapper<T>>(json);
    if (!wrapper) return ProtocolError{wrapper.error()};
    return std::move(wrapper.value().Items);
  }
};

}  // namespace wompel
