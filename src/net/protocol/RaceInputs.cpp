/*
 * Turns the record of a race's frames and inputs into one line of text and back. While a race is
 * recorded, addFrame folds equal neighbouring frame lengths into runs; writeRaceInputs then prints
 * the struct, and parseRaceInputs rebuilds it from text. The parser cuts the text at ';', then at
 * '=', then at ',', and stops at the first piece that breaks a rule, so a caller gets either a
 * complete record or an error. Numbers go through appendNumber and readNumber, which keep
 * floating-point values bit for bit, so a finite record compares equal after the round trip.
 */
#include "net/protocol/RaceInputs.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace wompel {

namespace {

ProtocolError fail(std::string message) { return ProtocolError{"race inputs: " + std::move(message)}; }

// Shortest text that reads back to the same bits.
template <class T>
void appendNumber(std::string& out, T v) {
  // The shortest form of a double takes at most 24 characters, so 64 leave room for it. to_chars
  // writes no terminator, hence the append up to r.ptr.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The whole piece must be the number: "12x" stops at 'x' and is refused, as are a leading space or
// '+'. from_chars does accept "inf" and "nan" for floating-point types, so callers check isfinite
// themselves.
template <class T>
bool readNumber(std::string_view s, T& v) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

// Splits at `sep`, keeping empty pieces.
std::vector<std::string_view> split(std::string_view s, char sep) {
  // Holds at least one piece even for empty text, which is why parseRaceInputs may read parts[0]
  // unchecked. "a,,b" gives "a", "" and "b".
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// strchr also finds the terminating zero of the list, so '\0' is excluded separately. The letters
// must match the values of RaceInputs::Event, because the parser casts an accepted letter straight
// to that enum.
bool knownEvent(char c) { return std::strchr("JKAPRSE", c) != nullptr && c != '\0'; }

}  // namespace

// Lengths 0.02, 0.02, 0.01 become the runs {0.02, 2} and {0.01, 1}. Only the last run is compared,
// so the order of the frames survives.
void RaceInputs::addFrame(float seconds) {
  // 0.0 == -0.0 holds, so the sign bit is compared too; otherwise a negative zero would be merged
  // into a run of positive ones and lose its bits.
  if (!frames.empty() && frames.back().seconds == seconds &&
      std::signbit(frames.back().seconds) == std::signbit(seconds)) {
    ++frames.back().count;
  } else {
    frames.push_back({seconds, 1});
  }
}

std::int64_t RaceInputs::frameCount() const {
  std::int64_t n = 0;
  for (const FrameRun& f : frames) n += f.count;
  return n;
}

// Three frames of 0.02 and a jump in frame 1 give "frames=0.02*3;events=1J". Limits are not
// checked here, only when the text is parsed.
std::string writeRaceInputs(const RaceInputs& in) {
  std::string out = std::to_string(RaceInputs::kFormat);
  out += ";clock=";
  appendNumber(out, in.clockTime);
  out += ',';
  appendNumber(out, in.clockFixedTime);
  out += ";frames=";
  for (size_t i = 0; i < in.frames.size(); ++i) {
    if (i) out += ',';
    appendNumber(out, in.frames[i].seconds);
    out += '*';
    out += std::to_string(in.frames[i].count);
  }
  out += ";events=";
  for (size_t i = 0; i < in.events.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(in.events[i].frame);
    out += static_cast<char>(in.events[i].event);
  }
  out += ";lead=" + std::to_string(in.lead);
  out += ";opponent=" + std::to_string(in.opponentSamples);
  out += in.devKeys ? ";dev=1" : ";dev=0";
  return out;
}

Result<RaceInputs> parseRaceInputs(std::string_view text) {
  const auto parts = split(text, ';');
  int format = 0;
  if (!readNumber(parts[0], format) || format != RaceInputs::kFormat) return fail("unknown format \"" + std::string(parts[0].substr(0, 20)) + "\"");
  RaceInputs in;
  // Indexes in seen and kKeys are also the case numbers of the switch below, so a new or moved key
  // must change in all three places. After the format number the parts may come in any order.
  bool seen[6] = {};
  static constexpr const char* kKeys[6] = {"clock", "frames", "events", "lead", "opponent", "dev"};
  for (size_t p = 1; p < parts.size(); ++p) {
    const auto eq = parts[p].find('=');
    if (eq == std::string_view::npos) return fail("part without '='");
    const std::string_view key = parts[p].substr(0, eq), value = parts[p].substr(eq + 1);
    int k = 0;
    while (k < 6 && key != kKeys[k]) ++k;
    if (k == 6) return fail("unknown part \"" + std::string(key.substr(0, 20)) + "\"");
    if (seen[k]) return fail(std::string(kKeys[k]) + " given twice");
    seen[k] = true;
    switch (k) {
      case 0: {
        const auto c = split(value, ',');
        // The size test comes first because c[1] exists only when there are two pieces.
        if (c.size() != 2 || !readNumber(c[0], in.clockTime) || !readNumber(c[1], in.clockFixedTime) ||
            !std::isfinite(in.clockTime) || !std::isfinite(in.clockFixedTime) || in.clockTime < 0 ||
            in.clockFixedTime < 0) {
          return fail("clock is not two times");
        }
        break;
      }
      case 1: {
        // An empty list is valid, but split would return one empty piece for it, which would fail
        // as a run.
        if (value.empty()) break;
        std::int64_t total = 0;
        for (std::string_view run : split(value, ',')) {
          const auto star = run.find('*');
          RaceInputs::FrameRun f;
          if (star == std::string_view::npos || !readNumber(run.substr(0, star), f.seconds) ||
              !readNumber(run.substr(star + 1), f.count) || f.count < 1) {
            return fail("frames: \"" + std::string(run.substr(0, 30)) + "\" is no run of frames");
          }
          // A real frame is never negative; a stalled one may be long (the
          // engine caps what it counts, the record keeps what it was).
          if (!std::isfinite(f.seconds) || f.seconds < 0 || f.seconds > 3600) return fail("frames: a frame length out of range");
          total += f.count;
          // The limit counts frames, not seconds: 600000 in total still pass.
          if (total > RaceInputs::kMaxFrames) return fail("frames: more than ten minutes");
          in.frames.push_back(f);
        }
        break;
      }
      case 2: {
        if (value.empty()) break;
        const auto items = split(value, ',');
        if (items.size() > RaceInputs::kMaxEvents) return fail("events: too many");
        // Starts below every valid frame index. Several events may share a frame and keep their
        // order; only a step backwards is refused.
        std::int64_t last = -1;
        for (std::string_view e : items) {
          RaceInputs::Input i;
          // In "12J" the last character is the kind and the rest the frame, 12. The length test
          // runs first, so back() is never called on an empty piece.
          if (e.size() < 2 || !knownEvent(e.back()) || !readNumber(e.substr(0, e.size() - 1), i.frame) || i.frame < 0) {
            return fail("events: \"" + std::string(e.substr(0, 30)) + "\" is no event");
          }
          if (i.frame < last) return fail("events out of order");
          last = i.frame;
          i.event = static_cast<RaceInputs::Event>(e.back());
          in.events.push_back(i);
        }
        break;
      }
      case 3:
        if (!readNumber(value, in.lead) || in.lead < 0 || in.lead > 30000) return fail("lead out of range");
        break;
      case 4:
        if (!readNumber(value, in.opponentSamples) || in.opponentSamples < 0 || in.opponentSamples > 40000) {
          return fail("opponent out of range");
        }
        break;
      case 5:
        if (value != "0" && value != "1") return fail("dev is not 0 or 1");
        in.devKeys = value == "1";
        break;
    }
  }
  for (int k = 0; k < 6; ++k) {
    if (!seen[k]) return fail(std::string(kKeys[k]) + " missing");
  }
  // Checked after the loop since events may precede frames in the text. Frames count from 0, so
  // three frames allow events in 0 to 2, and a record without frames allows none.
  if (!in.events.empty() && in.events.back().frame >= in.frameCount()) return fail("an event after the last frame");
  return in;
}

}  // namespace wompel
