/*
 * Turns lists of positions and rotations into compact JSON and back. The writer formats one item
 * at a time into a stack buffer and appends it to the caller's string. Reading first tries a
 * strict parser that matches the writer's own byte layout, then falls back to JsonReader, which
 * accepts other layouts and supplies the error text. A change to the written form must therefore
 * be made in the fast reader as well, or its output takes the slower path. Ghost records go
 * through the general record functions instead.
 */
#include "net/protocol/GhostJson.h"

#include <array>
#include <cstring>

#include "net/protocol/JsonText.h"

namespace wompel {

namespace {

constexpr std::array<std::string_view, 4> kAxisNames = {"x", "y", "z", "w"};

// T needs a `w` member only when count is 4, because `if constexpr` discards that line otherwise.
template <class T, std::size_t count>
T sampleFrom(const float (&values)[4]) {
  T item;
  item.x = values[0];
  item.y = values[1];
  item.z = values[2];
  if constexpr (count > 3) item.w = values[3];
  return item;
}

// Writes `{"x":..,"y":..}` for the first `count` components of each item.
template <class T, std::size_t count>
void appendList(std::string& out, std::span<const T> items) {
  out.reserve(out.size() + 2 + items.size() * count * 12);
  out.push_back('[');
  // Each component gets room for a comma, two quotes, the name, the colon and the number, and the
  // 2 is for the braces. The first component writes no comma of its own, so its spare byte holds
  // the comma between items.
  char buf[2 + count * (4 + 1 + kMaxFloatText)];
  bool first = true;
  for (const T& item : items) {
    float values[4] = {item.x, item.y, item.z, 0.0f};
    if constexpr (count > 3) values[3] = item.w;
    char* p = buf;
    if (!first) *p++ = ',';
    first = false;
    *p++ = '{';
    for (std::size_t i = 0; i < count; ++i) {
      if (i) *p++ = ',';
      *p++ = '"';
      *p++ = kAxisNames[i][0];
      *p++ = '"';
      *p++ = ':';
      p = formatFloat(values[i], p);
    }
    *p++ = '}';
    out.append(buf, p);
  }
  out.push_back(']');
}

// The exact compact form our own writer produces, read without the general
// reader. Anything else returns false and goes through the general reader.
template <class T, std::size_t count>
bool readListFast(std::string_view json, std::vector<T>& items) {
  static constexpr std::string_view kPrefix[4] = {"{\"x\":", ",\"y\":", ",\"z\":", ",\"w\":"};
  const char* p = json.data();
  const char* end = p + json.size();
  if (p == end || *p++ != '[') return false;
  if (p < end && *p == ']') return p + 1 == end;
  while (true) {
    float values[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
      // Each prefix is exactly five bytes, so the length check before memcmp keeps the comparison
      // inside the text.
      if (end - p < 5 || std::memcmp(p, kPrefix[i].data(), 5) != 0) return false;
      p += 5;
      if (parseJsonFloat(p, end, values[i]) != NumberStatus::Ok) return false;
    }
    if (p == end || *p++ != '}') return false;
    items.push_back(sampleFrom<T, count>(values));
    if (p == end) return false;
    char c = *p++;
    // Even a space after the closing bracket returns false here, and the general reader then
    // accepts it.
    if (c == ']') return p == end;
    if (c != ',') return false;
  }
}

template <class T, std::size_t count>
Result<std::vector<T>> readList(std::string_view json) {
  JsonReader in(json);
  std::vector<T> items;
  // A sample object is at least 6 bytes per component; reserve from the size.
  items.reserve(json.size() / (count * 8 + 2));
  if (readListFast<T, count>(json, items)) return items;
  // The fast reader may have stored some samples before it gave up; without this they would appear
  // twice.
  items.clear();
  if (in.beginArray()) {
    while (in.nextElement()) {
      if (!in.beginObject()) break;
      float values[4] = {0, 0, 0, 0};
      // One bit per component read: x and z alone give 5, while a complete position needs 7, so a
      // missing y is caught below.
      unsigned seen = 0;
      std::string_view name;
      while (in.nextMember(name)) {
        std::size_t axis = count;
        if (name.size() == 1)
          for (std::size_t i = 0; i < count; ++i)
            if (name[0] == kAxisNames[i][0]) axis = i;
        if (axis == count) {
          in.fail("unexpected member \"" + std::string(name) + "\" in a sample");
          break;
        }
        if (seen & (1u << axis)) {
          in.fail("member \"" + std::string(name) + "\" given twice");
          break;
        }
        seen |= 1u << axis;
        if (!in.readFloat(values[axis])) break;
      }
      // nextMember returns false both at the closing brace and on an error, so the two must be
      // told apart here.
      if (in.failed()) break;
      if (seen != (1u << count) - 1) {
        in.fail("sample " + std::to_string(items.size()) + " lacks a component");
        break;
      }
      items.push_back(sampleFrom<T, count>(values));
    }
  }
  // The reader keeps its first error, so the breaks above end here with their own message; text
  // after the array fails here too.
  if (!in.finish()) return ProtocolError{"not a list of samples: " + in.error()};
  return items;
}

}  // namespace

void appendVec3List(std::string& out, std::span<const Vec3> items) { appendList<Vec3, 3>(out, items); }
void appendQuatList(std::string& out, std::span<const Quat> items) { appendList<Quat, 4>(out, items); }

std::string writeVec3List(std::span<const Vec3> items) {
  std::string out;
  appendVec3List(out, items);
  return out;
}

std::string writeQuatList(std::span<const Quat> items) {
  std::string out;
  appendQuatList(out, items);
  return out;
}

Result<std::vector<Vec3>> readVec3List(std::string_view json) { return readList<Vec3, 3>(json); }
Result<std::vector<Quat>> readQuatList(std::string_view json) { return readList<Quat, 4>(json); }

std::string writeGhostRecord(const Ghost& ghost) { return toJson(ghost); }
Result<Ghost> readGhostRecord(std::string_view json) { return fromJson<Ghost>(json); }

}  // namespace wompel
