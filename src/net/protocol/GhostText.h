#pragma once
// The ghost text: one line holding a recorded run and the car's equipment,
//
//   <positions>ROTATION<rotations>WHEELS<w>SPOILER<s>EXHAUST<e>SKIN<k>
//
// where the lists are written by the list serialiser (GhostJson.h). The five
// words are the only separators; the JSON parts never contain them.
//
// What the race manager still does around parseGhostText (createGhostLists):
//  - before: if the stored "isRevenge" is 1, read the stored "CurrentGhost"
//    instead of the server reply and store "isRevenge" 0; read the text as a
//    Ghost record (readGhostRecord) and stop if that fails or a ghost is
//    already created; hand the record's `ghost` member to parseGhostText;
//  - with equipment: check that the ghost car has a variant for each index
//    (an index without one is an error), dress the car (updateGhost) and store
//    the record, written again by writeGhostRecord, under "CurrentGhost";
//  - with `reload`: start loading the current scene again; the reading goes
//    on with the (empty) lists;
//  - the nickname must contain "#" (an error otherwise); the label shows the
//    part before the first "#";
//  - on any error, leave "CurrentGhost" as it was.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "net/protocol/Result.h"

namespace wompel {

struct GhostEquipment {
  std::int32_t wheels = 0;
  std::int32_t spoiler = 0;
  std::int32_t exhaust = 0;
  std::int32_t skin = 0;
  bool operator==(const GhostEquipment&) const = default;
};

// The catalogue's ranges of equipment indices, 0 being the bare car: every car
// picture has a variant for each index in them, and for no other.
inline constexpr std::int32_t kMaxWheelsIndex = 2;
inline constexpr std::int32_t kMaxPartIndex = 3;  // spoiler, exhaust, paint

// An index with no variant among `variants` becomes 0, the bare part;
// `outside` (when given) gets it named, as "wheels 7", comma-separated.
void bareWhenOutside(std::int32_t& index, std::int32_t variants, const char* what, std::string* outside);
// The equipment with each index outside the catalogue's ranges made bare.
GhostEquipment withinCatalogue(GhostEquipment e, std::string* outside = nullptr);

std::string buildGhostText(std::span<const Vec3> positions, std::span<const Quat> rotations, std::int32_t wheels,
                           std::int32_t spoiler, std::int32_t exhaust, std::int32_t skin);

struct GhostTrack {
  std::vector<Vec3> positions;
  std::vector<Quat> rotations;  // as many as positions
  // Absent when the text carries only the two lists.
  std::optional<GhostEquipment> equipment;
  // The text was the empty ghost "[]ROTATION[]": no samples, no equipment;
  // the level should begin anew and ask for another ghost.
  bool reload = false;
};

// Splits at the five words (dropping empty pieces) and reads the pieces.
// Equipment is taken by position, pieces 2 to 5, whatever word stood before
// each. Errors: fewer than 2 pieces; 3 to 5 pieces; an equipment piece that
// is not a decimal integer; a list piece that is not a JSON array of samples;
// a different number of rotations than positions.
Result<GhostTrack> parseGhostText(std::string_view ghost);

// The track written again in the list serialiser's own compact form (equipment
// only where the track has it): what a reader gets from any spelling of the
// same run, so a stored run is never larger than its samples need.
std::string canonicalGhostText(const GhostTrack& track);

}  // namespace wompel
