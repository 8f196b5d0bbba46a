#pragma once
// The list serialiser of ghost texts: lists of positions and rotations as
// compact JSON arrays of {"x","y","z"} and {"x","y","z","w"} objects, and the
// Ghost reply record. Numbers follow formatFloat (JsonText.h).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "net/protocol/Records.h"
#include "net/protocol/Result.h"

namespace wompel {

void appendVec3List(std::string& out, std::span<const Vec3> items);
void appendQuatList(std::string& out, std::span<const Quat> items);
std::string writeVec3List(std::span<const Vec3> items);
std::string writeQuatList(std::span<const Quat> items);

// Accepts any JSON number and the members in any order; each object must hold
// exactly its members ("x", "y", "z" and, for rotations, "w"), each once.
Result<std::vector<Vec3>> readVec3List(std::string_view json);
Result<std::vector<Quat>> readQuatList(std::string_view json);

// {"success":..,"nickname":..,"points":..,"ghost":..}, compact.
std::string writeGhostRecord(const Ghost& ghost);
Result<Ghost> readGhostRecord(std::string_view json);

}  // namespace wompel
