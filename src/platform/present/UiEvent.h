#pragma once
// Click and value events of UI controls. Calls come from scene files as
// {target object, component type, method name, optional argument}, bound
// through a method registry that behaviours fill; code adds listeners at run
// time. removeAllListeners() drops both, so a control can be re-wired fully.
#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"

namespace wompel {

class Engine;

// The fixed argument of a call written in a scene file.
struct UiArg {
  enum class Kind { None, Bool, Int, Float, Text, Object } kind = Kind::None;
  bool b = false;
  long long i = 0;
  double f = 0;
  std::string text;
  Ref<GameObject> object;
};

template <>
struct FieldTraits<UiArg> {
  static constexpr std::string_view kind = "argument (true/false, number, text or {\"ref\": path})";
  static void read(const Json& j, UiArg& v, FieldReader& r) {
    v = {};
    if (j.is_null()) return;
    if (j.is_boolean()) { v.kind = UiArg::Kind::Bool; v.b = j.get<bool>(); return; }
    if (j.is_number_integer()) { v.kind = UiArg::Kind::Int; v.i = j.get<long long>(); v.f = double(v.i); return; }
    if (j.is_number()) { v.kind = UiArg::Kind::Float; v.f = j.get<double>(); return; }
    if (j.is_string()) { v.kind = UiArg::Kind::Text; v.text = j.get<std::string>(); return; }
    if (j.is_object()) { v.kind = UiArg::Kind::Object; FieldTraits<Ref<GameObject>>::read(j, v.object, r); return; }
    detail::wrongKind(kind, j);
  }
  static Json write(const UiArg& v) {
    switch (v.kind) {
      case UiArg::Kind::Bool: return v.b;
      case UiArg::Kind::Int: return v.i;
      case UiArg::Kind::Float: return v.f;
      case UiArg::Kind::Text: return v.text;
      case UiArg::Kind::Object: return FieldTraits<Ref<GameObject>>::write(v.object);
      default: return nullptr;
    }
  }
  static void copy(const UiArg& src, UiArg& dst, const CopyMap& map) {
    dst = src;
    FieldTraits<Ref<GameObject>>::copy(src.object, dst.object, map);
  }
};

struct UiCall {
  Ref<GameObject> target;
  std::string component;  // registered type name on the target, e.g. "IngameManager"
  std::string method;     // registered method name, e.g. "restart"
  UiArg arg;
  static void fields(FieldList<UiCall>& f) {
    f.add("target", &UiCall::target).add("component", &UiCall::component).add("method", &UiCall::method).add("arg", &UiCall::arg);
  }
};

// Methods that scene files may bind to, by (component type, method name).
class UiMethods {
public:
  template <class T, class R>
  UiMethods& add(std::string name, R (T::*fn)()) {
    put<T>(std::move(name), [fn](Component& c, const UiArg&, const std::any*) { (static_cast<T&>(c).*fn)(); });
    return *this;
  }
  // One parameter: bool, an integer, float/double, a text or GameObject*. The
  // call's fixed argument is used when the scene gives one, else the control's
  // own value (a slider's value, an input field's text).
  template <class T, class R, class P>
  UiMethods& add(std::string name, R (T::*fn)(P)) {
    put<T>(std::move(name), [fn](Component& c, const UiArg& a, const std::any* dyn) {
      (static_cast<T&>(c).*fn)(convert<std::remove_cvref_t<P>>(a, dyn));
    });
    return *this;
  }
  // Runs the call; false with `error` when it cannot be bound.
  bool call(const UiCall& call, const std::any* dynamicValue, std::string& error) const;
  bool has(std::string_view component, std::string_view method) const;

private:
  using Fn = std::function<void(Component&, const UiArg&, const std::any*)>;
  template <class T>
  void put(std::string name, Fn fn) {
    table_[std::string(T::staticTypeName()) + "." + name] = std::move(fn);
  }
  template <class P>
  static P convert(const UiArg& a, const std::any* dyn) {
    if constexpr (std::is_same_v<P, bool>) {
      if (a.kind == UiArg::Kind::Bool) return a.b;
      if (a.kind == UiArg::Kind::Int) return a.i != 0;
      if (dyn && dyn->type() == typeid(bool)) return std::any_cast<bool>(*dyn);
      return false;
    } else if constexpr (std::is_integral_v<P>) {
      if (a.kind == UiArg::Kind::Int || a.kind == UiArg::Kind::Float) return static_cast<P>(a.kind == UiArg::Kind::Int ? double(a.i) : a.f);
      if (a.kind == UiArg::Kind::Bool) return static_cast<P>(a.b);
      if (dyn && dyn->type() == typeid(float)) return static_cast<P>(std::any_cast<float>(*dyn));
      return P{};
    } else if constexpr (std::is_floating_point_v<P>) {
      if (a.kind == UiArg::Kind::Int) return static_cast<P>(a.i);
      if (a.kind == UiArg::Kind::Float) return static_cast<P>(a.f);
      if (dyn && dyn->type() == typeid(float)) return static_cast<P>(std::any_cast<float>(*dyn));
      return P{};
    } else if constexpr (std::is_same_v<P, std::string>) {
      if (a.kind == UiArg::Kind::Text) return a.text;
      if (dyn && dyn->type() == typeid(std::string)) return std::any_cast<std::string>(*dyn);
      return {};
    } else if constexpr (std::is_same_v<P, GameObject*>) {
      return a.object.get();
    } else {
      static_assert(sizeof(P) == 0, "UiMethods: unsupported parameter type");
    }
  }
  std::map<std::string, Fn, std::less<>> table_;
};

namespace detail {
// Runs the scene calls of an event (log lines for unbound ones).
void runUiCalls(Engine& engine, const std::vector<UiCall>& calls, const std::any* dynamicValue);
}  // namespace detail

template <class... A>
class UiEvent {
public:
  std::vector<UiCall> calls;  // from the scene file

  int addListener(std::function<void(A...)> fn) {
    listeners_.push_back({++next_, std::move(fn)});
    return next_;
  }
  void removeListener(int id) { std::erase_if(listeners_, [id](auto& l) { return l.first == id; }); }
  void removeAllListeners() {
    calls.clear();
    listeners_.clear();
  }
  int listenerCount() const { return static_cast<int>(calls.size() + listeners_.size()); }

  // Scene calls first, then listeners in the order they were added. A listener
  // that adds or removes listeners affects the next invoke, not this one.
  void invoke(Engine& engine, A... args) {
    if (!calls.empty()) {
      if constexpr (sizeof...(A) == 1) {
        std::any v{args...};
        detail::runUiCalls(engine, std::vector<UiCall>(calls), &v);
      } else {
        detail::runUiCalls(engine, std::vector<UiCall>(calls), nullptr);
      }
    }
    auto copy = listeners_;
    for (auto& l : copy) l.second(args...);
  }

private:
  std::vector<std::pair<int, std::function<void(A...)>>> listeners_;
  int next_ = 0;
};

// In scene files an event is the list of its calls.
template <class... A>
struct FieldTraits<UiEvent<A...>> {
  static constexpr std::string_view kind = "list of calls {target, component, method, arg}";
  static void read(const Json& j, UiEvent<A...>& v, FieldReader& r) { FieldTraits<std::vector<UiCall>>::read(j, v.calls, r); }
  static Json write(const UiEvent<A...>& v) { return FieldTraits<std::vector<UiCall>>::write(v.calls); }
  static void copy(const UiEvent<A...>& src, UiEvent<A...>& dst, const CopyMap& map) {
    FieldTraits<std::vector<UiCall>>::copy(src.calls, dst.calls, map);
  }
};

}  // namespace wompel
