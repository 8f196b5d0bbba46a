/*
 * Declares two behaviours that hold plain values, object references and lists, and describes their
 * members by name so that generic engine code can walk them. Each type's fields() decides what is
 * described. Holder's awake() copies two of those values aside, which lets a test see how far the
 * object was filled in at that moment. registerCoreTestTypes puts both types into a registry.
 */
#pragma once
// Test-only components with a field of every kind, for scene files and copies.
#include <string>
#include <vector>

#include "platform/Engine.h"

namespace wompel::test {

enum class Mood { Calm, Wild };

}  // namespace wompel::test

// A specialization cannot stand inside wompel::test, so that namespace is closed around it. It
// also has to come before Holder::fields, which adds a Mood member.
template <>
struct wompel::EnumNames<wompel::test::Mood> {
  static constexpr std::pair<std::string_view, wompel::test::Mood> entries[] = {{"Calm", wompel::test::Mood::Calm},
                                                                              {"Wild", wompel::test::Mood::Wild}};
};

namespace wompel::test {

struct Entry {
  std::string name;
  float volume = 1;
  Ref<GameObject> where;
  static void fields(FieldList<Entry>& f) {
    f.add("name", &Entry::name).add("volume", &Entry::volume).add("where", &Entry::where);
  }
};

class Holder : public Behaviour {
public:
  int count = 0;
  float speed = 1.5f;
  bool flag = false;
  std::string text;
  Vec3 offset;
  Quat turn;
  Color tint;
  Mood mood = Mood::Calm;
  Ref<GameObject> target;
  Ref<Holder> peer;
  std::vector<Ref<GameObject>> list;
  std::vector<Entry> entries;
  std::vector<int> numbers;

  // What awake saw, to check that copies and loads are complete before it.
  int countAtAwake = -1;
  bool targetAtAwake = false;

  WOMPEL_COMPONENT(Holder)
  static void fields(FieldList<Holder>& f) {
    f.add("count", &Holder::count).add("speed", &Holder::speed).add("flag", &Holder::flag).add("text", &Holder::text);
    f.add("offset", &Holder::offset).add("turn", &Holder::turn).add("tint", &Holder::tint).add("mood", &Holder::mood);
    f.add("target", &Holder::target).add("peer", &Holder::peer).add("list", &Holder::list);
    // countAtAwake and targetAtAwake are not added, so the list describes the inputs and not what
    // awake observed.
    f.add("entries", &Holder::entries).add("numbers", &Holder::numbers);
  }

protected:
  // countAtAwake starts at -1 and count at 0, so a Holder that never woke differs from one that
  // woke with the default. targetAtAwake has no such mark: false can mean either.
  void awake() override {
    countAtAwake = count;
    targetAtAwake = static_cast<bool>(target);
  }
};

// A subclass: lookups for Holder find it too.
class SpecialHolder : public Holder {
public:
  std::string extra;
  WOMPEL_COMPONENT(SpecialHolder)
  static void fields(FieldList<SpecialHolder>& f) {
    // inherit brings in Holder's members; the add call alone would describe only extra.
    f.inherit<Holder>().add("extra", &SpecialHolder::extra);
  }
};

inline void registerCoreTestTypes(TypeRegistry& r) { r.add<Holder>().add<SpecialHolder>(); }

}  // namespace wompel::test

