/*
 * Converts JSON values into typed fields and back, with errors that name the place in the
 * document. FieldSet::readObject picks the field for each key and calls its reader, while
 * FieldReader keeps the path of keys walked so far. The value readers throw errors without a
 * place, and readObject adds it. Writing and copying run over the same field list.
 */
#include "platform/Fields.h"

#include <algorithm>

namespace wompel {

// Index segments join without a dot: "items", "[2]" and "name" give items[2].name.
std::string FieldReader::path() const {
  std::string out;
  for (auto& seg : path_) {
    if (!out.empty() && seg.front() != '[') out += '.';
    out += seg;
  }
  return out;
}

namespace detail {

// Texts above 40 bytes are cut to at most 37 plus the dots, so messages stay short.
std::string describe(const Json& j) {
  std::string text = j.dump();
  if (text.size() > 40) {
    // Cut before a character, never inside a UTF-8 sequence.
    size_t cut = 37;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "...";
  }
  return text;
}

// Appended piece by piece: GCC 12 warns falsely about "[" + std::string&& at -O3.
std::string indexSegment(size_t i) {
  std::string s(1, '[');
  s += std::to_string(i);
  s += ']';
  return s;
}

void wrongKind(std::string_view expected, const Json& j) {
  throw FieldError("expected " + std::string(expected) + ", got " + describe(j));
}

}  // namespace detail

namespace {

std::vector<float> numbers(const Json& j, size_t minCount, size_t maxCount, std::string_view expected) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) detail::wrongKind(expected, j);
  std::vector<float> out;
  for (auto& v : j) {
    if (!v.is_number()) detail::wrongKind(expected, j);
    out.push_back(v.get<float>());
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void FieldTraits<Vec2>::read(const Json& j, Vec2& v, FieldReader&) {
  auto n = numbers(j, 2, 2, "[x, y]");
  v = {n[0], n[1]};
}

void FieldTraits<Vec3>::read(const Json& j, Vec3& v, FieldReader&) {
  auto n = numbers(j, 2, 3, "[x, y] or [x, y, z]");
  v = {n[0], n[1], n.size() > 2 ? n[2] : 0.0f};
}

void FieldTraits<Quat>::read(const Json& j, Quat& v, FieldReader&) {
  // A single number is a turn about z in degrees; four numbers are the raw quaternion.
  if (j.is_number()) {
    v = Quat::fromZDegrees(j.get<float>());
    return;
  }
  auto n = numbers(j, 4, 4, "degrees or [x, y, z, w]");
  v = {n[0], n[1], n[2], n[3]};
}

void FieldTraits<Color>::read(const Json& j, Color& v, FieldReader&) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      float c[4] = {1, 1, 1, 1};
      bool ok = true;
      // "#ff8000" has three pairs, so alpha keeps its default of 1; the pair 80 is 128 and gives
      // 128 / 255, about 0.5.
      for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        int hi = hexDigit(s[1 + i * 2]), lo = hexDigit(s[2 + i * 2]);
        if (hi < 0 || lo < 0) ok = false;
        else c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      if (ok) {
        v = {c[0], c[1], c[2], c[3]};
        return;
      }
    }
    detail::wrongKind("\"#rrggbb\" or \"#rrggbbaa\"", j);
  }
  auto n = numbers(j, 3, 4, "[r, g, b, a] or \"#rrggbb\"");
  v = {n[0], n[1], n[2], n.size() > 3 ? n[3] : 1.0f};
}

void FieldTraits<Rect>::read(const Json& j, Rect& v, FieldReader&) {
  auto n = numbers(j, 4, 4, "[x, y, width, height]");
  v = {n[0], n[1], n[2], n[3]};
}

const FieldSet::Field* FieldSet::find(std::string_view name) const {
  for (auto& f : fields_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Keys missing from the JSON leave their fields as they are. An unknown key is an error unless
// listed in skip. Keys read before a failure have already been stored in the object.
void FieldSet::readObject(void* obj, const Json& j, FieldReader& reader,
                          std::initializer_list<std::string_view> skip) const {
  if (!j.is_object()) detail::wrongKind("an object", j);
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (std::find(skip.begin(), skip.end(), key) != skip.end()) continue;
    reader.push(key);
    const Field* f = find(key);
    if (!f) throw FieldError(reader.path(), "unknown field");
    try {
      f->read(obj, it.value(), reader);
    } catch (const FieldError& e) {
      // An error that already has a place came from a nested object and keeps its deeper path. On
      // a throw the segment is not popped, so the path still points at the failing key.
      if (!e.where().empty()) throw;
      throw FieldError(reader.path(), e.message());
    }
    reader.pop();
  }
}

Json FieldSet::writeObject(const void* obj) const {
  Json out = Json::object();
  for (auto& f : fields_) out[f.name] = f.write(obj);
  return out;
}

// The map lets a field that refers to a copied object point at its copy.
void FieldSet::copyObject(const void* src, void* dst, const CopyMap& map) const {
  for (auto& f : fields_) f.copy(src, dst, map);
}

}  // namespace wompel
