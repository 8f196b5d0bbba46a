#pragma once
// Records declare their fields once, as a list of (member name, member pointer)
// pairs; the writer and the reader both walk that list.
//
//   struct Score {
//     std::string nickname;
//     std::int32_t points = 0;
//     static constexpr auto fields() {
//       return std::tuple{field("nickname", &Score::nickname), field("points", &Score::points)};
//     }
//   };
//   std::string text = toJson(score);          // {"nickname":"a#1","points":3}
//   Result<Score> back = fromJson<Score>(text);
//
// Field kinds: std::string, bool, std::int32_t, float, Vec3, Quat, nested
// records and std::vector of any of these. The writer emits members in
// declaration order; the reader accepts any order, skips unknown members and
// leaves missing (or null) members at their defaults. Wrong kinds and invalid
// JSON give an error naming the member.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/Math.h"
#include "net/protocol/JsonText.h"
#include "net/protocol/Result.h"

namespace wompel {

// How a text field takes its JSON value. Some servers send counters such as
// `money` as numbers although the record keeps them as text; StringOrNumber
// then keeps the number exactly as it was written.
enum class TextForm { String, StringOrNumber };

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  TextForm form = TextForm::String;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member, TextForm form = TextForm::String) {
  return {name, member, form};
}

// The field list of a type: T::fields() by default; specialised for value
// types that cannot carry one.
template <class T>
struct JsonFields;

template <class T>
  requires requires { T::fields(); }
struct JsonFields<T> {
  static constexpr auto get() { return T::fields(); }
};

template <>
struct JsonFields<Vec3> {
  static constexpr auto get() { return std::tuple{field("x", &Vec3::x), field("y", &Vec3::y), field("z", &Vec3::z)}; }
};

template <>
struct JsonFields<Quat> {
  static constexpr auto get() {
    return std::tuple{field("x", &Quat::x), field("y", &Quat::y), field("z", &Quat::z), field("w", &Quat::w)};
  }
};

template <class T>
concept JsonRecord = requires { JsonFields<T>::get(); };

namespace json_detail {

inline void writeValue(JsonWriter& w, const std::string& v) { w.string(v); }
inline void writeValue(JsonWriter& w, bool v) { w.boolean(v); }
inline void writeValue(JsonWriter& w, std::int32_t v) { w.integer(v); }
inline void writeValue(JsonWriter& w, float v) { w.number(v); }
template <JsonRecord R>
void writeValue(JsonWriter& w, const R& record);
template <class T>
void writeValue(JsonWriter& w, const std::vector<T>& items);

template <JsonRecord R>
void writeValue(JsonWriter& w, const R& record) {
  w.beginObject();
  std::apply(
      [&](const auto&... f) {
        ((w.key(f.name), writeValue(w, record.*(f.member))), ...);
      },
      JsonFields<R>::get());
  w.endObject();
}

template <class T>
void writeValue(JsonWriter& w, const std::vector<T>& items) {
  w.beginArray();
  for (const T& item : items) writeValue(w, item);
  w.endArray();
}

inline bool readValue(JsonReader& in, std::string& v, TextForm form) {
  if (form == TextForm::StringOrNumber && in.peek() == JsonReader::Kind::Number) {
    std::string_view digits;
    if (!in.readNumberText(digits)) return false;
    v.assign(digits);
    return true;
  }
  return in.readString(v);
}
inline bool readValue(JsonReader& in, bool& v, TextForm) { return in.readBool(v); }
inline bool readValue(JsonReader& in, std::int32_t& v, TextForm) { return in.readInt32(v); }
inline bool readValue(JsonReader& in, float& v, TextForm) { return in.readFloat(v); }
template <JsonRecord R>
bool readValue(JsonReader& in, R& record, TextForm);
template <class T>
bool readValue(JsonReader& in, std::vector<T>& items, TextForm form);

template <JsonRecord R>
bool readValue(JsonReader& in, R& record, TextForm) {
  if (!in.beginObject()) return false;
  std::string_view name;
  while (in.nextMember(name)) {
    if (in.peek() == JsonReader::Kind::Null) {
      if (!in.readNull()) return false;
      continue;
    }
    bool matched = false;
    bool ok = true;
    auto tryField = [&](const auto& f) {
      if (matched || f.name != name) return;
      matched = true;
      if (!readValue(in, record.*(f.member), f.form)) {
        in.addContext(f.name);
        ok = false;
      }
    };
    std::apply([&](const auto&... f) { (tryField(f), ...); }, JsonFields<R>::get());
    if (!ok) return false;
    if (!matched && !in.skipValue()) return false;
  }
  return !in.failed();
}

template <class T>
bool readValue(JsonReader& in, std::vector<T>& items, TextForm form) {
  items.clear();
  if (!in.beginArray()) return false;
  while (in.nextElement()) {
    T& item = items.emplace_back();
    if (in.peek() == JsonReader::Kind::Null) {
      if (!in.readNull()) return false;
    } else if (!readValue(in, item, form)) {
      in.addContext("[" + std::to_string(items.size() - 1) + "]");
      return false;
    }
  }
  return !in.failed();
}

}  // namespace json_detail

// Compact by default: no whitespace between tokens.
template <JsonRecord R>
std::string toJson(const R& record, bool pretty = false) {
  std::string out;
  JsonWriter w(out, pretty);
  json_detail::writeValue(w, record);
  return out;
}

template <JsonRecord R>
Result<R> fromJson(std::string_view text) {
  JsonReader in(text);
  R record{};
  if (in.peek() == JsonReader::Kind::End) return ProtocolError{"empty text instead of a JSON object"};
  if (!json_detail::readValue(in, record, TextForm::String) || !in.finish())
    return ProtocolError{"invalid record JSON: " + in.error()};
  return record;
}

}  // namespace wompel
