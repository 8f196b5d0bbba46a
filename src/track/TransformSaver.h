#pragma once
// Saving, restoring and copying object placements (world position, world
// rotation, local scale). Saved placements go to the stored settings as JSON.
#include <vector>

#include "core/Math.h"

namespace wompel {

class Transform;

struct TransformInfo {
  Vec3 pos;    // world position
  Quat rot;    // world rotation
  Vec3 scale;  // local scale
  static constexpr auto fields();
};

class TransformSaver {
public:
  static constexpr const char* kKey = "transform";

  // `trans` is the transform the call is made on; it only supplies the engine.
  static void SaveTransform(Transform& trans, const std::vector<Transform*>& tranformToSave);
  // New hidden objects named "_" placed as saved; empty when nothing (or nothing readable) is stored.
  static std::vector<Transform*> LoadTransform(Transform& trans);
  static void CopyTransform(Transform& trans, Transform* source, Transform* target, bool createNewInstance);
  static void CopyTransform(Transform& trans, const std::vector<Transform*>& source,
                            const std::vector<Transform*>& target, bool createNewInstance);

  static TransformInfo infoOf(const Transform& t);
  static void place(Transform& t, const TransformInfo& info);
};

}  // namespace wompel
