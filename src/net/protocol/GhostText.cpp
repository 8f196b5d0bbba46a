/*
 * Converts between a ghost's text and its lists and equipment numbers. Reading cuts the text at
 * the separator words, checks the number of pieces, then the equipment, then parses the two lists;
 * the first failure ends it with an error. Writing puts the same words between the parts, so both
 * directions depend on one word table and one order of equipment.
 */
#include "net/protocol/GhostText.h"

#include <array>
#include <charconv>
#include <cstring>

#include "net/protocol/GhostJson.h"

namespace wompel {

namespace {

// The order matters: entry 0 separates the lists, and entry i + 1 precedes equipment value i when
// writing.
constexpr std::array<std::string_view, 5> kWords = {"ROTATION", "WHEELS", "SPOILER", "EXHAUST", "SKIN"};

void appendInt(std::string& out, std::int32_t value) {
  // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of room
  // and its error code needs no check.
  char buf[12];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// Length of the word starting at `at`, or 0.
std::size_t wordAt(std::string_view text, std::size_t at) {
  char c = text[at];
  if (c != 'R' && c != 'W' && c != 'S' && c != 'E') return 0;
  for (std::string_view w : kWords)
    if (text.compare(at, w.size(), w) == 0) return w.size();
  return 0;
}

// Whether any of the eight bytes is a capital letter (0x40 < byte < 0x5B).
bool hasCapital(std::uint64_t x) {
  constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255;
  constexpr std::uint64_t m = 'A' - 1;
  constexpr std::uint64_t n = 'Z' + 1;
  // Clearing the top bits keeps each byte's sum and difference below from carrying into its
  // neighbour. For 'E' (0x45), 0xDA - 0x45 = 0x95 and 0x45 + 0x3F = 0x84 both have the top bit
  // set, so it counts; for '[' (0x5B) the difference is 0x7F and it does not. Bytes from 0x80 up
  // drop out through ~x.
  const std::uint64_t low = x & (kOnes * 127);
  return (((kOnes * (127 + n) - low) & ~x & (low + kOnes * (127 - m))) & (kOnes * 128)) != 0;
}

// The pieces are views into `text` and must not outlive it. A word with nothing before the next
// one leaves no piece: "[]WHEELSSPOILER1" gives "[]" and "1", so later pieces move up.
std::vector<std::string_view> splitAtWords(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // The lists hold no capitals apart from rare exponents: skip eight bytes at a time.
    if (i + 8 <= text.size()) {
      std::uint64_t block;
      // Copying allows any alignment of i, which also advances by single bytes and word lengths.
      std::memcpy(&block, text.data() + i, 8);
      if (!hasCapital(block)) {
        i += 8;
        continue;
      }
    }
    std::size_t len = wordAt(text, i);
    if (len == 0) {
      ++i;
      continue;
    }
    if (i > start) pieces.push_back(text.substr(start, i - start));
    i += len;
    start = i;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

bool readEquipment(std::string_view piece, std::int32_t& out) {
  // The end check rejects trailing characters such as "2x"; a minus sign is accepted, so range is
  // a separate matter for withinCatalogue.
  auto r = std::from_chars(piece.data(), piece.data() + piece.size(), out);
  return r.ec == std::errc() && r.ptr == piece.data() + piece.size();
}

}  // namespace

void bareWhenOutside(std::int32_t& index, std::int32_t variants, const char* what, std::string* outside) {
  if (index >= 0 && index < variants) return;
  if (outside) {
    if (!outside->empty()) *outside += ", ";
    *outside += std::string(what) + " " + std::to_string(index);
  }
  index = 0;
}

GhostEquipment withinCatalogue(GhostEquipment e, std::string* outside) {
  // The limits are highest indices, while the callee takes a count: wheels 0 to 2 stay, and 3
  // becomes 0.
  bareWhenOutside(e.wheels, kMaxWheelsIndex + 1, "wheels", outside);
  bareWhenOutside(e.spoiler, kMaxPartIndex + 1, "spoiler", outside);
  bareWhenOutside(e.exhaust, kMaxPartIndex + 1, "exhaust", outside);
  bareWhenOutside(e.skin, kMaxPartIndex + 1, "paint", outside);
  return e;
}

std::string buildGhostText(std::span<const Vec3> positions, std::span<const Quat> rotations, std::int32_t wheels,
                           std::int32_t spoiler, std::int32_t exhaust, std::int32_t skin) {
  std::string out;
  appendVec3List(out, positions);
  out += kWords[0];
  appendQuatList(out, rotations);
  const std::int32_t equipment[4] = {wheels, spoiler, exhaust, skin};
  for (std::size_t i = 0; i < 4; ++i) {
    out += kWords[i + 1];
    appendInt(out, equipment[i]);
  }
  return out;
}

std::string canonicalGhostText(const GhostTrack& track) {
  if (const auto& e = track.equipment) {
    return buildGhostText(track.positions, track.rotations, e->wheels, e->spoiler, e->exhaust, e->skin);
  }
  std::string out;
  appendVec3List(out, track.positions);
  out += kWords[0];
  appendQuatList(out, track.rotations);
  return out;
}

Result<GhostTrack> parseGhostText(std::string_view ghost) {
  std::vector<std::string_view> pieces = splitAtWords(ghost);
  if (pieces.size() < 2)
    return ProtocolError{"ghost text has " + std::to_string(pieces.size()) + " pieces, at least 2 needed"};
  // Two lists alone or two lists plus four numbers are complete; pieces beyond the sixth are
  // ignored.
  if (pieces.size() > 2 && pieces.size() < 6)
    return ProtocolError{"ghost text has " + std::to_string(pieces.size()) + " pieces: equipment incomplete"};

  GhostTrack track;
  if (pieces.size() >= 6) {
    GhostEquipment e;
    // This order must match the one in which buildGhostText writes the values.
    std::int32_t* slots[4] = {&e.wheels, &e.spoiler, &e.exhaust, &e.skin};
    for (std::size_t i = 0; i < 4; ++i)
      if (!readEquipment(pieces[i + 2], *slots[i]))
        return ProtocolError{"ghost equipment piece " + std::to_string(i + 2) + " is not a decimal integer"};
    track.equipment = e;
  } else {
    track.reload = ghost.find("[]ROTATION[]") != std::string_view::npos;
  }

  auto positions = readVec3List(pieces[0]);
  if (!positions) return ProtocolError{"ghost positions: " + positions.error()};
  auto rotations = readQuatList(pieces[1]);
  if (!rotations) return ProtocolError{"ghost rotations: " + rotations.error()};
  if (positions->size() != rotations->size())
    return ProtocolError{"ghost has " + std::to_string(positions->size()) + " positions but " +
                         std::to_string(rotations->size()) + " rotations"};
  track.positions = std::move(positions.value());
  track.rotations = std::move(rotations.value());
  return track;
}

}  // namespace wompel
