#pragma once
// Fields declared once per component (or plain record). The same list serves
// loading from scene files, copying with reference redirection, and clear load
// errors. New value kinds are added by specialising FieldTraits<T>.
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"

namespace wompel {

using Json = nlohmann::json;

class Component;

// A value that does not fit its field. `where` is the field path inside the
// component ("sounds[2].volume"), filled in while the error travels outwards.
class FieldError : public std::runtime_error {
public:
  // The base class is built first and copies the message, so moving it into message_ afterwards is
  // fine. what() gives the message without the path.
  FieldError(std::string where, std::string message)
      : std::runtime_error(message), where_(std::move(where)), message_(std::move(message)) {}
  // An empty where means the place is not known yet; FieldSet::readObject looks for that and
  // rethrows with the path.
  explicit FieldError(std::string message) : FieldError({}, std::move(message)) {}
  const std::string& where() const { return where_; }
  const std::string& message() const { return message_; }

private:
  std::string where_, message_;
};

// Assigns a resolved reference; returns an error text (empty on success).
// `named` is the component the reference names with "component", else nullptr.
using RefAssign = std::function<std::string(GameObject& target, Component* named, bool namedGiven)>;

// Context of one read: the current field path and the references waiting for
// the pass that runs once every object exists.
class FieldReader {
public:
  // Holds its own copy of the JSON and of the path, as the reader has moved on by the time assign
  // runs. assign keeps the raw address of the field it will fill.
  struct Deferred {
    Json refJson;
    std::string fieldPath;
    RefAssign assign;
  };

  // Push and pop come in pairs around one value. An error in between leaves the segments in place,
  // which is how the handler in readObject still finds the full path, so a reader that has thrown
  // does not start from a clean path again.
  void push(std::string segment) { path_.push_back(std::move(segment)); }
  void pop() { path_.pop_back(); }
  std::string path() const;
  void deferReference(const Json& refJson, RefAssign assign) {
    deferred_.push_back({refJson, path(), std::move(assign)});
  }
  std::vector<Deferred>& deferred() { return deferred_; }

private:
  std::vector<std::string> path_;
  std::vector<Deferred> deferred_;
};

// Original object or component -> its copy, for redirecting references while copying.
class CopyMap {
public:
  // The copy must have the same type as its original, since FieldTraits<Ref<T>>::copy casts it
  // down without a check. Adding an original twice keeps the later copy.
  void add(const Trackable* original, Trackable* copy) { map_[original] = copy; }
  // nullptr means the original was not copied along, and a reference to it then stays as it is.
  Trackable* find(const Trackable* original) const {
    auto it = map_.find(original);
    return it == map_.end() ? nullptr : it->second;
  }

private:
  std::unordered_map<const Trackable*, Trackable*> map_;
};

// Declared but not defined, so a field of an unsupported type stops the build instead of failing
// at load.
template <class T>
struct FieldTraits;  // specialise: kind, read, write, copy

// Enum names: specialise with a table, e.g.
//   template <> struct wompel::EnumNames<Mode> {
//     static constexpr std::pair<std::string_view, Mode> entries[] = {{"Race", Mode::Race}, ...};
//   };
template <class E>
struct EnumNames;

template <class T>
concept HasEnumNames = std::is_enum_v<T> && requires { EnumNames<T>::entries; };

template <class T>
class FieldList;

// A class that merely inherits fields(FieldList<Base>&) does not satisfy this: FieldList<T> and
// FieldList<Base> are unrelated types. It needs a fields function of its own, which can call
// inherit.
template <class T>
concept HasFieldList = requires(FieldList<T>& f) { T::fields(f); };

namespace detail {
std::string describe(const Json& j);
[[noreturn]] void wrongKind(std::string_view expected, const Json& j);
// "[i]", the path segment of a list element.
std::string indexSegment(size_t i);
}  // namespace detail

// Type-erased list of fields of one class.
class FieldSet {
public:
  // The void pointers must come from a pointer to the very class the list was built for, not to
  // one of its bases. kind is a view, so it has to refer to text that outlives the set, as the
  // constants in FieldTraits do.
  struct Field {
    std::string name;
    std::string_view kind;
    std::function<void(void* obj, const Json& value, FieldReader& reader)> read;
    std::function<Json(const void* obj)> write;
    std::function<void(const void* src, void* dst, const CopyMap& map)> copy;
  };

  const std::vector<Field>& fields() const { return fields_; }
  const Field* find(std::string_view name) const;
  // Names are not checked for duplicates, and find returns the first match. Adding may move the
  // list, which ends the life of pointers that find gave out.
  void add(Field f) { fields_.push_back(std::move(f)); }

  // Reads the keys of a JSON object into obj; unknown keys fail unless listed in `skip`.
  void readObject(void* obj, const Json& j, FieldReader& reader,
                  std::initializer_list<std::string_view> skip = {}) const;
  Json writeObject(const void* obj) const;
  void copyObject(const void* src, void* dst, const CopyMap& map) const;

private:
  std::vector<Field> fields_;
};

template <class T>
class FieldList {
public:
  explicit FieldList(FieldSet& set) : set_(set) {}

  // Members of T or of one of its base classes.
  template <class M, class Base>
    requires std::is_base_of_v<Base, T>
  FieldList& add(std::string name, M Base::* member) {
    // The closures capture the member pointer by value and nothing of this FieldList, so the set
    // stays usable once the list is gone.
    set_.add(FieldSet::Field{
        std::move(name), FieldTraits<M>::kind,
        [member](void* obj, const Json& v, FieldReader& r) {
          FieldTraits<M>::read(v, static_cast<T*>(obj)->*member, r);
        },
        [member](const void* obj) { return FieldTraits<M>::write(static_cast<const T*>(obj)->*member); },
        [member](const void* src, void* dst, const CopyMap& map) {
          FieldTraits<M>::copy(static_cast<const T*>(src)->*member, static_cast<T*>(dst)->*member, map);
        }});
    return *this;
  }

  // The fields a base class declares, for subclasses: f.inherit<Holder>().add(...).
  template <class Base>
    requires(std::is_base_of_v<Base, T> && !std::is_same_v<Base, T>)
  FieldList& inherit() {
    // The base class fills a temporary set, and its closures are copied out because that set ends
    // with this call.
    FieldSet base;
    FieldList<Base> list(base);
    Base::fields(list);
    for (auto& f : base.fields()) {
      auto read = f.read;
      auto write = f.write;
      auto copy = f.copy;
      // A void pointer carries no type, so the step to Base has to go through T. If Base sits 16
      // bytes into T, an object at 1000 must reach the base's closure as 1016; passing p straight
      // on would read the wrong members.
      auto up = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
      auto upc = [](const void* p) -> const void* { return static_cast<const Base*>(static_cast<const T*>(p)); };
      set_.add(FieldSet::Field{
          f.name, f.kind, [read, up](void* obj, const Json& v, FieldReader& r) { read(up(obj), v, r); },
          [write, upc](const void* obj) { return write(upc(obj)); },
          [copy, up, upc](const void* src, void* dst, const CopyMap& m) { copy(upc(src), up(dst), m); }});
    }
    return *this;
  }

private:
  FieldSet& set_;
};

// Calls T::fields anew each time. A class without fields gives an empty set, so readObject refuses
// every key that is not skipped.
template <class T>
FieldSet fieldSetOf() {
  FieldSet set;
  if constexpr (HasFieldList<T>) {
    FieldList<T> list(set);
    T::fields(list);
  }
  return set;
}

// Plain values copy by assignment.
template <class T>
struct PlainCopy {
  static void copy(const T& src, T& dst, const CopyMap&) { dst = src; }
};

template <>
struct FieldTraits<bool> : PlainCopy<bool> {
  static constexpr std::string_view kind = "bool";
  static void read(const Json& j, bool& v, FieldReader&) {
    // Numbers do not count as truth values: 0 and 1 are refused.
    if (!j.is_boolean()) detail::wrongKind("true or false", j);
    v = j.get<bool>();
  }
  static Json write(const bool& v) { return v; }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct FieldTraits<T> : PlainCopy<T> {
  static constexpr std::string_view kind = "integer";
  static void read(const Json& j, T& v, FieldReader&) {
    // The test goes by how the number is stored, so 3.0 is refused although its value is whole.
    if (j.is_number_integer()) {
      if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        // Compared in 64 bits before narrowing: for an 8-bit unsigned field 255 passes and 256
        // fails, where a cast first would have turned it into 0.
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) detail::wrongKind("an integer in range", j);
        v = static_cast<T>(u);
        return;
      }
      auto i = j.get<int64_t>();
      // For unsigned types the minimum is 0, so -1 fails here. The upper bound is compared as
      // unsigned, and only for positive i, because the maximum of a 64-bit unsigned type does not
      // fit into int64_t.
      if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
        detail::wrongKind("an integer in range", j);
      v = static_cast<T>(i);
      return;
    }
    detail::wrongKind("an integer", j);
  }
  static Json write(const T& v) { return v; }
};

template <class T>
  requires std::is_floating_point_v<T>
struct FieldTraits<T> : PlainCopy<T> {
  static constexpr std::string_view kind = "number";
  static void read(const Json& j, T& v, FieldReader&) {
    // Whole numbers are accepted too, so 1 and 1.0 both load.
    if (!j.is_number()) detail::wrongKind("a number", j);
    v = j.get<T>();
  }
  static Json write(const T& v) { return v; }
};

template <>
struct FieldTraits<std::string> : PlainCopy<std::string> {
  static constexpr std::string_view kind = "text";
  static void read(const Json& j, std::string& v, FieldReader&) {
    if (!j.is_string()) detail::wrongKind("a text", j);
    v = j.get<std::string>();
  }
  static Json write(const std::string& v) { return v; }
};

// [x, y]
template <>
struct FieldTraits<Vec2> : PlainCopy<Vec2> {
  static constexpr std::string_view kind = "vector [x, y]";
  static void read(const Json& j, Vec2& v, FieldReader&);
  static Json write(const Vec2& v) { return Json::array({v.x, v.y}); }
};

// [x, y] or [x, y, z]
template <>
struct FieldTraits<Vec3> : PlainCopy<Vec3> {
  static constexpr std::string_view kind = "vector [x, y, z]";
  static void read(const Json& j, Vec3& v, FieldReader&);
  static Json write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
};

// Degrees about z, or [x, y, z, w].
template <>
struct FieldTraits<Quat> : PlainCopy<Quat> {
  static constexpr std::string_view kind = "rotation (degrees or [x, y, z, w])";
  static void read(const Json& j, Quat& v, FieldReader&);
  // Written as four numbers even if it was loaded from degrees.
  static Json write(const Quat& v) { return Json::array({v.x, v.y, v.z, v.w}); }
};

// [r, g, b] / [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldTraits<Color> : PlainCopy<Color> {
  static constexpr std::string_view kind = "colour";
  static void read(const Json& j, Color& v, FieldReader&);
  static Json write(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
};

template <>
struct FieldTraits<Rect> : PlainCopy<Rect> {
  static constexpr std::string_view kind = "rectangle [x, y, width, height]";
  static void read(const Json& j, Rect& v, FieldReader&);
  static Json write(const Rect& v) { return Json::array({v.x, v.y, v.width, v.height}); }
};

// Enums by name (or by number).
template <class E>
  requires HasEnumNames<E>
struct FieldTraits<E> : PlainCopy<E> {
  static constexpr std::string_view kind = "name";
  static void read(const Json& j, E& v, FieldReader&) {
    if (j.is_string()) {
      auto s = j.get<std::string>();
      // The match is exact, including upper and lower case.
      for (auto& [name, value] : EnumNames<E>::entries) {
        if (name == s) {
          v = value;
          return;
        }
      }
      std::string names;
      for (auto& entry : EnumNames<E>::entries) {
        names += names.empty() ? "" : ", ";
        names += entry.first;
      }
      throw FieldError("unknown name \"" + s + "\" (one of: " + names + ")");
    }
    if (j.is_number_integer()) {
      auto n = j.get<int64_t>();
      // A number has to belong to an entry of the table, so a value without a name is not cast
      // into the enum.
      for (auto& entry : EnumNames<E>::entries) {
        if (static_cast<int64_t>(entry.second) == n) {
          v = entry.second;
          return;
        }
      }
      throw FieldError("no name for the number " + std::to_string(n));
    }
    detail::wrongKind("a name", j);
  }
  static Json write(const E& v) {
    // If two names share a value, the first in the table is written.
    for (auto& [name, value] : EnumNames<E>::entries) {
      if (value == v) return std::string(name);
    }
    return static_cast<int64_t>(v);
  }
};

// References: {"ref": "path/from/root"} with an optional "component": "Type",
// or null. Resolved in a pass after every object exists.
template <class T>
  requires std::is_base_of_v<Trackable, T>
struct FieldTraits<Ref<T>> {
  static constexpr std::string_view kind = "reference {\"ref\": path}";
  // null clears the reference at once. Otherwise only the shape is checked here and v keeps its
  // old value until the deferred assignment runs.
  static void read(const Json& j, Ref<T>& v, FieldReader& r) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    // The order matters: contains has to come before the lookup, because operator[] on a const
    // object requires the key to exist.
    if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string()) detail::wrongKind("{\"ref\": \"path\"} or null", j);
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() != "ref" && it.key() != "component") throw FieldError("unknown key \"" + it.key() + "\" in a reference");
    }
    if (j.contains("component") && !j["component"].is_string()) detail::wrongKind("a component type name", j["component"]);
    // The assignment writes through this address later, so the object or list that holds v must
    // not move, resize or go away before then.
    Ref<T>* slot = &v;
    r.deferReference(j, [slot](GameObject& target, Component* named, bool namedGiven) -> std::string {
      if constexpr (std::is_same_v<T, GameObject>) {
        if (namedGiven) return "a reference to an object cannot name a component";
        *slot = &target;
        return {};
      } else {
        // A named component that is null or of another type ends in the error below; there is no
        // fallback to another component of the target.
        T* found = namedGiven ? dynamic_cast<T*>(named) : target.getComponent<T>();
        if (!found) return "the referenced object has no fitting component";
        *slot = found;
        return {};
      }
    });
  }
  static Json write(const Ref<T>& v) {
    T* t = v.get();
    if (!t) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) {
      return Json{{"ref", t->path()}};
    } else {
      // The type name goes along so that reading back asks for that component and not just for one
      // that fits T.
      return Json{{"ref", t->gameObject().path()}, {"component", std::string(t->typeName())}};
    }
  }
  // A target inside the copied tree is swapped for its copy, a target outside stays shared. A
  // copied enemy therefore points at its own child, but still at the same player as the original.
  static void copy(const Ref<T>& src, Ref<T>& dst, const CopyMap& map) {
    T* t = src.get();
    if (t) {
      if (Trackable* c = map.find(t)) {
        dst = static_cast<T*>(c);
        return;
      }
    }
    dst = src;
  }
};

template <class X>
struct FieldTraits<std::vector<X>> {
  static constexpr std::string_view kind = "list";
  static void read(const Json& j, std::vector<X>& v, FieldReader& r) {
    if (!j.is_array()) detail::wrongKind("a list", j);
    // Emptied first so that each element starts from its default; otherwise a record's missing
    // keys would show what the old element held.
    v.clear();
    // Brought to full size before any element is read. References inside the elements defer with
    // the address of their slot, and growing the list step by step would move those slots.
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      r.push(detail::indexSegment(i));
      FieldTraits<X>::read(j[i], v[i], r);
      r.pop();
    }
  }
  static Json write(const std::vector<X>& v) {
    Json out = Json::array();
    for (auto& x : v) out.push_back(FieldTraits<X>::write(x));
    return out;
  }
  // Copies element by element, because assigning the whole list would leave references inside it
  // pointing at the originals. src and dst must be different lists, as dst is emptied first.
  static void copy(const std::vector<X>& src, std::vector<X>& dst, const CopyMap& map) {
    dst.clear();
    dst.resize(src.size());
    for (size_t i = 0; i < src.size(); ++i) FieldTraits<X>::copy(src[i], dst[i], map);
  }
};

// Plain records that declare their own fields (static void fields(FieldList<R>&)).
template <class R>
  requires(HasFieldList<R> && !std::is_base_of_v<Component, R>)
struct FieldTraits<R> {
  static constexpr std::string_view kind = "record";
  // Built on first use and then shared by all records of type R, so R::fields runs once here and
  // must not depend on a particular object.
  static const FieldSet& set() {
    static const FieldSet s = fieldSetOf<R>();
    return s;
  }
  static void read(const Json& j, R& v, FieldReader& r) {
    if (!j.is_object()) detail::wrongKind("an object", j);
    set().readObject(&v, j, r);
  }
  static Json write(const R& v) { return set().writeObject(&v); }
  // Goes field by field, so references inside the record are redirected as well; members not
  // declared as fields are not copied.
  static void copy(const R& src, R& dst, const CopyMap& map) { set().copyObject(&src, &dst, map); }
};

}  // namespace wompel
