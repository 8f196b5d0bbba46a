/*
 * Reads placements from transforms and applies them to others, either directly or by way of JSON
 * in the settings. Saving and loading share one settings key, so each save replaces the one
 * before. Loading does not touch the transforms that were saved; it creates a new object for each
 * stored entry.
 */
#include "track/TransformSaver.h"

#include "data/SettingsKeys.h"
#include "net/protocol/JsonHelper.h"
#include "platform/Engine.h"

namespace wompel {

// The return type is deduced, so this definition must come before the code that uses it. The names
// given here identify the members in the stored text.
constexpr auto TransformInfo::fields() {
  return std::tuple{field("pos", &TransformInfo::pos), field("rot", &TransformInfo::rot),
                    field("scale", &TransformInfo::scale)};
}

namespace {
Transform& hiddenObject(Transform& trans) { return trans.gameObject().engine().createObject("_")->transform(); }
}  // namespace

TransformInfo TransformSaver::infoOf(const Transform& t) { return {t.position(), t.rotation(), t.localScale()}; }

void TransformSaver::place(Transform& t, const TransformInfo& info) {
  t.setPosition(info.pos);
  t.setRotation(info.rot);
  // Scale is local while position and rotation are world values, so under a differently scaled
  // parent the object can appear in another size.
  t.setLocalScale(info.scale);
}

void TransformSaver::SaveTransform(Transform& trans, const std::vector<Transform*>& tranformToSave) {
  std::vector<TransformInfo> infos;
  for (const Transform* t : tranformToSave) {
    // Null entries are skipped and leave no gap: from A, null, B two placements are stored, and B
    // comes back at index 1.
    if (t) infos.push_back(infoOf(*t));
  }
  Engine& engine = trans.gameObject().engine();
  engine.settings().setString(keys::Transform, JsonHelper::ToJson(infos, true));
}

std::vector<Transform*> TransformSaver::LoadTransform(Transform& trans) {
  Engine& engine = trans.gameObject().engine();
  const std::string text = engine.settings().getString(keys::Transform);
  std::vector<Transform*> out;
  if (text.empty()) return out;
  auto infos = JsonHelper::FromJson<TransformInfo>(text);
  // Unreadable text gives a warning and an empty result; the stored value is left as it is.
  if (!infos) {
    engine.log().warn("TransformSaver: the stored placements cannot be read: " + infos.error());
    return out;
  }
  for (const TransformInfo& info : infos.value()) {
    Transform& t = hiddenObject(trans);
    place(t, info);
    out.push_back(&t);
  }
  return out;
}

void TransformSaver::CopyTransform(Transform& trans, Transform* source, Transform* target, bool createNewInstance) {
  if (!source) return;
  // The copy then lands on a new object that the caller never sees.
  if (!target || createNewInstance) target = &hiddenObject(trans);
  place(*target, infoOf(*source));
}

void TransformSaver::CopyTransform(Transform& trans, const std::vector<Transform*>& source,
                                   const std::vector<Transform*>& target, bool createNewInstance) {
  if (source.empty()) return;
  // Pairs by index up to the shorter list: three sources and two targets give two copies. An empty
  // target list gives none, even with createNewInstance.
  for (size_t i = 0; i < source.size() && i < target.size(); ++i) CopyTransform(trans, source[i], target[i], createNewInstance);
}

}  // namespace wompel
