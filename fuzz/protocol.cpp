// The score server replies as the game reads them. The first byte picks the
// reader, the rest is the reply. Readers answer a Result and never throw; what
// a reader accepts, its writer writes in a form that reads back the same.
#include <cmath>

#include "FuzzSupport.h"
#include "net/protocol/GhostJson.h"
#include "net/protocol/GhostText.h"
#include "net/protocol/JsonHelper.h"
#include "net/protocol/Records.h"
#include "net/protocol/ReplyText.h"
#include "net/protocol/TextRules.h"

using namespace wompel;

namespace {

// The wire keeps 7 significant digits, so a value read back is close, not equal.
bool close(float a, float b) {
  return std::fabs(a - b) <= 1e-6f * std::fmax(std::fabs(a), std::fabs(b)) + 1e-37f;
}
bool close(const Vec3& a, const Vec3& b) { return close(a.x, b.x) && close(a.y, b.y) && close(a.z, b.z); }
bool close(const Quat& a, const Quat& b) {
  return close(a.x, b.x) && close(a.y, b.y) && close(a.z, b.z) && close(a.w, b.w);
}

template <class T, class Write, class Read>
void listRoundTrip(std::string_view text, Write write, Read read) {
  auto first = read(text);
  if (!first) return;
  const std::string written = write(first.value());
  auto again = read(written);
  if (!again) fuzz::fail("own list unreadable: " + again.error());
  if (again->size() != first->size()) fuzz::fail("list length changed");
  for (size_t i = 0; i < first->size(); ++i) {
    if (!close((*first)[i], (*again)[i])) fuzz::fail("list value changed at " + std::to_string(i));
  }
}

// Writing what was read is stable: the second write equals the first.
template <class R>
void recordRoundTrip(std::string_view text) {
  auto first = fromJson<R>(text);
  if (!first) return;
  const std::string written = toJson(first.value());
  auto again = fromJson<R>(written);
  if (!again) fuzz::fail("own record unreadable: " + again.error() + "\n" + written);
  if (toJson(again.value()) != written) fuzz::fail("record changed on a second round trip:\n" + written);
}

// The cleaning promises no format character is left, so cleaning again changes nothing.
void createUserReply(std::string_view text) {
  const std::string once = nicknameFromCreateUserReply(text);
  if (nicknameFromCreateUserReply(once) != once) fuzz::fail("create-user reply still holds a format character");
}

void ghostText(std::string_view text) {
  auto track = parseGhostText(text);
  if (!track) return;
  if (track->positions.size() != track->rotations.size()) fuzz::fail("ghost lists differ in length");
  const GhostEquipment e = track->equipment.value_or(GhostEquipment{});
  auto again = parseGhostText(buildGhostText(track->positions, track->rotations, e.wheels, e.spoiler, e.exhaust,
                                             e.skin));
  if (!again) fuzz::fail("own ghost text unreadable: " + again.error());
  if (again->positions.size() != track->positions.size()) fuzz::fail("ghost length changed");
  if (again->equipment.value_or(GhostEquipment{}) != e) fuzz::fail("ghost equipment changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::asText(data + 1, size - 1);
  switch (data[0] % 9) {
    case 0:
      listRoundTrip<Vec3>(text, [](const std::vector<Vec3>& v) { return writeVec3List(v); }, readVec3List);
      break;
    case 1:
      listRoundTrip<Quat>(text, [](const std::vector<Quat>& v) { return writeQuatList(v); }, readQuatList);
      break;
    case 2:
      recordRoundTrip<Ghost>(text);
      break;
    case 3:
      recordRoundTrip<HighscoreRangeHelper>(text);
      break;
    case 4:
      recordRoundTrip<Wrapper<Highscore>>(text);
      (void)JsonHelper::FromJson<Highscore>(text);
      break;
    case 5:
      createUserReply(text);
      (void)nicknameFromChangeUsernameReply(text);
      break;
    case 6:
      (void)cleanHighscorePostReply(text);
      recordRoundTrip<Highscore>(cleanHighscorePostReply(text));
      (void)readHighscorePostReply(text);
      break;
    case 7:
      (void)replaceUmlaute(text);
      (void)rankingKey(text);
      break;
    case 8:
      ghostText(text);
      break;
  }
  return 0;
}
