/*
 * Turns a JSON recipe into mono 16-bit PCM, and PCM into a WAV image. Recipe::parse reads the text
 * through Reader, which throws RecipeError on bad values and unknown keys, into a RecipeData
 * holding either sound layers or song tracks, plus the final length. Recipe::render then adds the
 * tones, noises and clicks through Out into one buffer of doubles, removes DC and scales the peak
 * to the gain. Random values come from seeds in the recipe or from a drum hit's time, so a recipe
 * renders to the same samples each time.
 */
#include "platform/present/audio/Synth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>

namespace wompel::synth {
namespace {

using nlohmann::json;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kSr = kSampleRate;
// Longest clip we agree to render: keeps a typo ("bars": 16000) from eating memory.
constexpr double kMaxSeconds = 120.0;

// ---------------------------------------------------------------- model

struct Envelope {
  // Times are in seconds, sustain is a level. With decay 0 the level goes straight from the hold
  // to sustain; release comes after the note's length and so adds to it.
  double attack = 0.005, hold = 0.0, decay = 0.0, sustain = 1.0, release = 0.02;
};

enum class Wave { Sine, Triangle, Square, Saw };

// One sine at ratio times the tone's frequency. After decay seconds its level is down to 1/e,
// about 37 %, on top of what the envelope does.
struct Partial {
  double ratio = 1, amp = 1, decay = 0;  // decay: seconds to fade (0 = as the envelope)
};

struct Voice {  // how one tone sounds
  Wave wave = Wave::Sine;
  std::vector<Partial> partials;  // replaces the wave by a sum of sines when set
  Envelope env;
  double volume = 1.0;
  double detuneCents = 0.0;  // a second oscillator, slightly off, for a fuller sound
  double lowpass = 0.0;      // Hz, 0 = off
  // Depth is a fraction of the frequency: 0.01 swings a 440 Hz tone by 4.4 Hz either way.
  double vibratoRate = 0.0, vibratoDepth = 0.0;
};

enum class FilterType { None, Lowpass, Highpass, Bandpass };
enum class NoiseColor { White, Pink, Brown };

struct ToneLayer {
  Voice voice;
  double freq = 440, freqEnd = 0;  // freqEnd 0 = no sweep
  bool expSweep = true;
  double start = 0, length = 0.1;
};

struct NoiseLayer {
  NoiseColor color = NoiseColor::White;
  FilterType filter = FilterType::None;
  double filterFreq = 1000, filterFreqEnd = 0, q = 0.707;
  Envelope env;
  double volume = 1.0, start = 0, length = 0.1;
  std::uint32_t seed = 1;
};

struct ClickLayer {  // short damped pings at random moments: splinters, ratchets, coins
  int count = 5;
  double start = 0, spread = 0.1, freq = 3000, freqSpread = 0.4, decay = 0.004, volume = 0.5;
  std::uint32_t seed = 7;
  bool regular = false;  // evenly spaced instead of random
};

struct Note {
  std::vector<double> freqs;  // empty = rest
  double beats = 1;
};

struct NoteTrack {
  Voice voice;
  std::vector<Note> notes;
  // Share of a note's beats for which it is held: at 0.9, a one-beat note at tempo 120 is held for
  // 0.45 s and then released.
  double gate = 0.9;
};

enum class Drum { Kick, Snare, Hat, OpenHat, Clap };

struct DrumTrack {
  Drum drum = Drum::Kick;
  std::vector<double> steps;  // level per step, 0 = rest
  int stepsPerBeat = 4;
  double volume = 1.0;
};

}  // namespace

// render() relies on the ranges that parse() checked while filling this. Songs use tracks and
// drums, sounds use tones, noises and clicks. length, in seconds, is the final value that sizes
// the buffer; duration is only what the recipe asked for.
struct RecipeData {
  std::vector<std::string> aliases;
  double gain = 0.8;
  double duration = 0;  // effects: 0 = from the layers
  bool song = false;
  bool loop = false;  // songs loop unless they say otherwise (jingles)
  double tempo = 120;
  int beatsPerBar = 4, bars = 8;
  std::vector<ToneLayer> tones;
  std::vector<NoiseLayer> noises;
  std::vector<ClickLayer> clicks;
  std::vector<NoteTrack> tracks;
  std::vector<DrumTrack> drums;
  double length = 0;
};

namespace {

// ---------------------------------------------------------------- strict reading

// Reads one JSON object and refuses keys nobody asked for, so a typo in a recipe
// is an error instead of a silently different sound.
class Reader {
public:
  // Keeps a reference to the JSON and a view of the source name, so both must outlive the Reader.
  Reader(const json& j, std::string where, std::string_view source) : j_(j), where_(std::move(where)), source_(source) {
    if (!j_.is_object()) fail("", "expected an object");
  }

  // For key "freq" in "layers[0]" of source "hit" the message starts with "hit: layers[0].freq: ".
  [[noreturn]] void fail(std::string_view key, std::string_view what) const {
    std::string path = where_;
    if (!key.empty()) path += path.empty() ? std::string(key) : "." + std::string(key);
    throw RecipeError(std::string(source_) + ": " + (path.empty() ? "" : path + ": ") + std::string(what));
  }

  // Marks the key as known even when it is absent; finish() compares the object's keys with this
  // set.
  bool has(const char* key) {
    seen_.insert(key);
    return j_.contains(key);
  }

  double num(const char* key, double def, double lo, double hi) {
    if (!has(key)) return def;
    const json& v = j_.at(key);
    if (!v.is_number()) fail(key, "expected a number");
    double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi)
      fail(key, "value " + v.dump() + " outside " + fmt(lo) + " .. " + fmt(hi));
    return d;
  }

  bool boolean(const char* key, bool def) {
    if (!has(key)) return def;
    const json& v = j_.at(key);
    if (!v.is_boolean()) fail(key, "expected true or false");
    return v.get<bool>();
  }

  std::string str(const char* key, std::string def) {
    if (!has(key)) return def;
    const json& v = j_.at(key);
    if (!v.is_string()) fail(key, "expected a text");
    return v.get<std::string>();
  }

  template <class E>
  E choice(const char* key, E def, const std::map<std::string, E>& table) {
    if (!has(key)) return def;
    std::string s = str(key, "");
    auto it = table.find(s);
    if (it == table.end()) {
      std::string names;
      for (auto& [n, _] : table) names += (names.empty() ? "" : ", ") + n;
      fail(key, "unknown value \"" + s + "\" (expected one of " + names + ")");
    }
    return it->second;
  }

  // Call it after has(): for an absent key at() throws the JSON library's own exception, not a
  // RecipeError.
  const json& sub(const char* key) {
    seen_.insert(key);
    return j_.at(key);
  }

  std::string path(const std::string& key) const { return where_.empty() ? key : where_ + "." + key; }
  std::string_view source() const { return source_; }

  // Must come after the last read of the object, since a key is known only once it was asked for.
  // That is also how "tempo" is refused in a recipe with layers: only the song branch reads it.
  void finish() const {
    for (auto& [k, _] : j_.items())
      if (!seen_.count(k)) fail(k, "unknown key");
  }

private:
  static std::string fmt(double d) {
    json j = d;
    return j.dump();
  }
  const json& j_;
  std::string where_;
  std::string_view source_;
  std::set<std::string> seen_;
};

// def fills in each missing field, so {"decay": 0.2} keeps the caller's attack, hold, sustain and
// release.
Envelope readEnvelope(Reader& parent, const char* key, Envelope def) {
  if (!parent.has(key)) return def;
  Reader r(parent.sub(key), parent.path(key), parent.source());
  Envelope e;
  e.attack = r.num("attack", def.attack, 0, 10);
  e.hold = r.num("hold", def.hold, 0, 60);
  e.decay = r.num("decay", def.decay, 0, 30);
  e.sustain = r.num("sustain", def.sustain, 0, 1);
  e.release = r.num("release", def.release, 0, 10);
  r.finish();
  // A zero-length ramp is a click.
  e.attack = std::max(e.attack, 0.001);
  // envelopeAt divides by the release; with 0, the sample exactly at the note's end would be 0 /
  // 0, a NaN.
  e.release = std::max(e.release, 0.003);
  return e;
}

const std::map<std::string, Wave> kWaves{
    {"sine", Wave::Sine}, {"triangle", Wave::Triangle}, {"square", Wave::Square}, {"saw", Wave::Saw}};

// Reads from an object it may share with its caller: a tone layer passes its own reader, a note
// track that of "instrument". So it leaves finish() to the caller, who may have more keys to read.
void readVoiceInto(Reader& r, Voice& v) {
  v.wave = r.choice("wave", Wave::Sine, kWaves);
  v.env = readEnvelope(r, "envelope", v.env);
  v.volume = r.num("volume", 1.0, 0, 4);
  v.detuneCents = r.num("detune", 0, -100, 100);
  v.lowpass = r.num("lowpass", 0, 0, 20000);
  // An empty object already turns vibrato on, at 5 Hz and 1 %. Without the key the depth stays 0
  // and renderTone skips it.
  if (r.has("vibrato")) {
    Reader vr(r.sub("vibrato"), r.path("vibrato"), r.source());
    v.vibratoRate = vr.num("rate", 5, 0, 50);
    v.vibratoDepth = vr.num("depth", 0.01, 0, 0.5);
    vr.finish();
  }
  if (r.has("partials")) {
    const json& ps = r.sub("partials");
    if (!ps.is_array() || ps.empty()) r.fail("partials", "expected a list of [ratio, amplitude, decay?]");
    for (std::size_t i = 0; i < ps.size(); ++i) {
      const json& p = ps[i];
      bool ok = p.is_array() && (p.size() == 2 || p.size() == 3);
      for (std::size_t k = 0; ok && k < p.size(); ++k) ok = p[k].is_number() && std::isfinite(p[k].get<double>());
      if (!ok) r.fail("partials[" + std::to_string(i) + "]", "expected [ratio, amplitude] or [ratio, amplitude, decay]");
      Partial q{p[0].get<double>(), p[1].get<double>(), p.size() == 3 ? p[2].get<double>() : 0.0};
      if (q.ratio <= 0 || q.ratio > 64 || q.decay < 0 || std::abs(q.amp) > 4)
        r.fail("partials[" + std::to_string(i) + "]", "ratio must be in 0..64, amplitude in -4..4, decay >= 0");
      v.partials.push_back(q);
    }
  }
}

// "C4", "F#3", "Bb2" -> Hz (A4 = 440).
std::optional<double> noteFrequency(std::string_view s) {
  if (s.size() < 2) return std::nullopt;
  // Semitones above C, because octave numbers change at C: A4 lies above C4.
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  char l = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (l < 'A' || l > 'G') return std::nullopt;
  int semi = base[l - 'A'];
  std::size_t i = 1;
  if (s[i] == '#') ++semi, ++i;
  else if (s[i] == 'b') --semi, ++i;
  // Exactly one octave digit must be left. The size is tested first, so "C#" is refused before
  // s[i] could be read past its end.
  if (i + 1 != s.size() || s[i] < '0' || s[i] > '8') return std::nullopt;
  int octave = s[i] - '0';
  // A4 gives (4 + 1) * 12 + 9 = 69, the MIDI number of 440 Hz. semi may leave 0 .. 11: Cb4 gives
  // 59, the same as B3.
  int midi = (octave + 1) * 12 + semi;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Splits the text at white space and '|', which carry no timing. "C4+E4+G4:2 -:0.5" becomes a
// chord of three frequencies for 2 beats and a rest of half a beat; without a colon a note lasts
// one beat.
std::vector<Note> parseNotes(Reader& r, const char* key, double transpose) {
  std::string text = r.str(key, "");
  std::vector<Note> notes;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (std::isspace(static_cast<unsigned char>(text[pos])) || text[pos] == '|')) ++pos;
    if (pos >= text.size()) break;
    std::size_t end = pos;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '|') ++end;
    std::string tok = text.substr(pos, end - pos);
    pos = end;
    Note n;
    std::string pitch = tok;
    if (auto c = tok.find(':'); c != std::string::npos) {
      pitch = tok.substr(0, c);
      try {
        std::size_t used = 0;
        n.beats = std::stod(tok.substr(c + 1), &used);
        // stod stops at the first character it cannot use, so "1.5x" would pass as 1.5. The throw
        // lands in the handler below, which gives both failures the same message.
        if (used != tok.size() - c - 1) throw std::invalid_argument("");
      } catch (...) {
        r.fail(key, "bad length in \"" + tok + "\"");
      }
      // A length of zero must not pass: render() repeats the notes until the song is full and
      // would never advance. The negated test also catches NaN, which stod accepts.
      if (!(n.beats > 0 && n.beats <= 64)) r.fail(key, "length out of range in \"" + tok + "\"");
    }
    if (pitch != "-") {
      std::size_t p = 0;
      // With <= the empty part after a stray plus is looked up too, so "C4+" fails instead of
      // passing as C4.
      while (p <= pitch.size()) {
        std::size_t plus = pitch.find('+', p);
        if (plus == std::string::npos) plus = pitch.size();
        auto f = noteFrequency(std::string_view(pitch).substr(p, plus - p));
        if (!f) r.fail(key, "unknown note \"" + tok + "\" (use e.g. C4, F#3, Bb2, - for a rest)");
        n.freqs.push_back(*f * std::pow(2.0, transpose / 12.0));
        p = plus + 1;
      }
    }
    notes.push_back(std::move(n));
  }
  if (notes.empty()) r.fail(key, "no notes");
  return notes;
}

const std::map<std::string, FilterType> kFilters{
    {"lowpass", FilterType::Lowpass}, {"highpass", FilterType::Highpass}, {"bandpass", FilterType::Bandpass}};
const std::map<std::string, NoiseColor> kColors{
    {"white", NoiseColor::White}, {"pink", NoiseColor::Pink}, {"brown", NoiseColor::Brown}};
const std::map<std::string, Drum> kDrums{{"kick", Drum::Kick},
                                         {"snare", Drum::Snare},
                                         {"hat", Drum::Hat},
                                         {"openhat", Drum::OpenHat},
                                         {"clap", Drum::Clap}};

// Reads one layer into the list for its type. The type comes first because it decides which keys
// are asked for; finish() then refuses those of another type, such as "freqEnd" among clicks.
void readLayer(const json& j, std::size_t index, RecipeData& d, std::string_view source) {
  Reader r(j, "layers[" + std::to_string(index) + "]", source);
  std::string type = r.str("type", "");
  auto timing = [&](double& start, double& length) {
    start = r.num("start", 0, 0, kMaxSeconds);
    length = r.num("length", 0.1, 0.001, kMaxSeconds);
  };
  if (type == "tone") {
    ToneLayer t;
    readVoiceInto(r, t.voice);
    t.freq = r.num("freq", 440, 10, 20000);
    t.freqEnd = r.num("freqEnd", 0, 0, 20000);
    // num() checks a single range, which has to let 0 through as "no sweep"; what lies between 0
    // and 10 is refused here.
    if (t.freqEnd != 0 && t.freqEnd < 10) r.fail("freqEnd", "must be at least 10 Hz");
    t.expSweep = r.choice<bool>("sweep", true, {{"exp", true}, {"lin", false}});
    timing(t.start, t.length);
    d.tones.push_back(t);
  } else if (type == "noise") {
    NoiseLayer n;
    n.color = r.choice("color", NoiseColor::White, kColors);
    n.env = readEnvelope(r, "envelope", n.env);
    n.volume = r.num("volume", 1.0, 0, 4);
    // Setting the low bit keeps the seed from being 0; it also means that seeds 2 and 3 give the
    // same noise.
    n.seed = static_cast<std::uint32_t>(r.num("seed", static_cast<double>(index + 1), 0, 1e9)) | 1u;
    timing(n.start, n.length);
    if (r.has("filter")) {
      Reader f(r.sub("filter"), r.path("filter"), source);
      n.filter = f.choice("type", FilterType::Lowpass, kFilters);
      n.filterFreq = f.num("freq", 1000, 20, 20000);
      n.filterFreqEnd = f.num("freqEnd", 0, 0, 20000);
      if (n.filterFreqEnd != 0 && n.filterFreqEnd < 20) f.fail("freqEnd", "must be at least 20 Hz");
      n.q = f.num("q", 0.707, 0.3, 20);
      f.finish();
    }
    d.noises.push_back(n);
  } else if (type == "clicks") {
    ClickLayer c;
    c.count = static_cast<int>(r.num("count", 5, 1, 200));
    c.start = r.num("start", 0, 0, kMaxSeconds);
    c.spread = r.num("spread", 0.1, 0, kMaxSeconds);
    c.freq = r.num("freq", 3000, 50, 18000);
    c.freqSpread = r.num("freqSpread", 0.4, 0, 0.9);
    c.decay = r.num("decay", 0.004, 0.0005, 1);
    c.volume = r.num("volume", 0.5, 0, 4);
    c.seed = static_cast<std::uint32_t>(r.num("seed", static_cast<double>(index + 7), 0, 1e9)) | 1u;
    c.regular = r.boolean("regular", false);
    d.clicks.push_back(c);
  } else {
    r.fail("type", type.empty() ? "missing (tone, noise or clicks)" : "unknown layer type \"" + type + "\"");
  }
  r.finish();
}

// The key "drum" alone decides the kind of track, and finish() refuses keys of the other kind,
// such as "gate" beside a drum.
void readTrack(const json& j, std::size_t index, RecipeData& d, std::string_view source) {
  Reader r(j, "tracks[" + std::to_string(index) + "]", source);
  if (r.has("drum")) {
    DrumTrack t;
    t.drum = r.choice("drum", Drum::Kick, kDrums);
    t.stepsPerBeat = static_cast<int>(r.num("stepsPerBeat", 4, 1, 16));
    t.volume = r.num("volume", 1.0, 0, 4);
    std::string pat = r.str("pattern", "");
    // "x..o | ...." becomes eight steps, 1, 0, 0, 0.5 and four rests. At 4 steps per beat that is
    // two beats, which render() repeats to the end of the song.
    for (char c : pat) {
      if (c == 'x' || c == 'X') t.steps.push_back(1.0);
      else if (c == 'o') t.steps.push_back(0.5);
      else if (c == '.' || c == '-') t.steps.push_back(0.0);
      else if (c == ' ' || c == '|') continue;
      else r.fail("pattern", std::string("unknown step '") + c + "' (x = hit, o = soft hit, . = rest)");
    }
    if (t.steps.empty()) r.fail("pattern", "missing or empty");
    d.drums.push_back(std::move(t));
  } else {
    NoteTrack t;
    if (r.has("instrument")) {
      Reader ir(r.sub("instrument"), r.path("instrument"), source);
      readVoiceInto(ir, t.voice);
      ir.finish();
    }
    t.gate = r.num("gate", 0.9, 0.05, 1.0);
    double transpose = r.num("transpose", 0, -48, 48);
    t.notes = parseNotes(r, "notes", transpose);
    d.tracks.push_back(std::move(t));
  }
  r.finish();
}

// ---------------------------------------------------------------- signal pieces

double envelopeAt(const Envelope& e, double t, double noteLength) {
  // Level u seconds into a held note: a straight attack, a hold at 1, then an exponential fall
  // towards sustain. At u = decay the factor is e^-5, so less than 1 % of the fall is left.
  auto held = [&](double u) {
    if (u < e.attack) return u / e.attack;
    u -= e.attack;
    if (u < e.hold) return 1.0;
    u -= e.hold;
    if (e.decay <= 0) return e.sustain;
    return e.sustain + (1.0 - e.sustain) * std::exp(-5.0 * u / e.decay);
  };
  if (t < 0) return 0;
  if (t < noteLength) return held(t);
  double r = (t - noteLength) / e.release;
  if (r >= 1) return 0;
  double k = 1 - r;
  // The release starts from the level reached at the note's end, so a note shorter than its attack
  // does not jump. Halfway through the release a quarter of that level is left.
  return held(noteLength) * k * k;
}

// Both parse() and the render loops take the span from here, so a sound without a set duration has
// room for its releases.
double spanOf(const Envelope& e, double length) { return length + e.release; }

// Removes the jump of a naive saw/square at the wrap (less harsh aliasing).
double polyBlep(double t, double dt) {
  // t is the phase in 0 .. 1 and dt its step per sample. The result climbs from 0 to 1 in the last
  // step before the wrap and from -1 to 0 in the first step after it. A saw, which subtracts it,
  // then meets at 0 from both sides: 1 - 1 before, -1 + 1 after.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Topology-preserving state-variable filter: stable under fast cutoff sweeps.
struct Svf {
  // The filter's memory from one sample to the next, so each sound needs its own Svf and must feed
  // its samples in order.
  double ic1 = 0, ic2 = 0;
  // Coefficients of the last cutoff and q: most filters hold still, and tan is dear per sample.
  double lastCutoff = -1, lastQ = -1, g = 0, k = 0, a1 = 0, a2 = 0, a3 = 0;
  double process(double x, double cutoff, double q, FilterType type) {
    // tan() below has its pole at half the sample rate; stopping at 45 % keeps g finite.
    cutoff = std::clamp(cutoff, 10.0, kSr * 0.45);
    if (cutoff != lastCutoff || q != lastQ) {
      lastCutoff = cutoff;
      lastQ = q;
      g = std::tan(std::numbers::pi * cutoff / kSr);
      k = 1.0 / q;
      a1 = 1.0 / (1.0 + g * (g + k));
      a2 = g * a1;
      a3 = g * a2;
    }
    double v3 = x - ic2;
    double v1 = a1 * ic1 + a2 * v3;
    double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    switch (type) {
      case FilterType::Lowpass: return v2;
      case FilterType::Bandpass: return v1;
      case FilterType::Highpass: return x - k * v1 - v2;
      case FilterType::None: break;
    }
    return x;
  }
};

struct Rng {
  std::uint32_t s;
  // Shifts and xors turn a state of 0 into 0 again, so the generator could never leave it.
  explicit Rng(std::uint32_t seed) : s(seed ? seed : 1) {}
  double next() {  // -1 .. 1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (s / 4294967295.0) * 2.0 - 1.0;
  }
  double unit() { return (next() + 1) * 0.5; }
};

// Mixes into a buffer; with wrap on, samples past the end land at the start, so a
// song's note tails continue seamlessly into its next repetition.
struct Out {
  std::vector<double>& buf;
  bool wrap;
  void add(std::int64_t i, double v) {
    auto n = static_cast<std::int64_t>(buf.size());
    // The second remainder handles negative positions: with n = 100, -1 becomes 99 and 105 becomes
    // 5. n is at least 1, see lengthSamples().
    if (wrap) i = ((i % n) + n) % n;
    else if (i < 0 || i >= n) return;
    buf[static_cast<std::size_t>(i)] += v;
  }
};

double oscillator(Wave w, double phase, double dt) {
  double p = phase - std::floor(phase);
  switch (w) {
    case Wave::Sine: return std::sin(kTwoPi * p);
    case Wave::Triangle: return 1.0 - 4.0 * std::abs(p - 0.5);
    case Wave::Saw: return (2.0 * p - 1.0) - polyBlep(p, dt);
    case Wave::Square: {
      double v = p < 0.5 ? 1.0 : -1.0;
      v += polyBlep(p, dt);
      // The falling edge at half a cycle needs smoothing too. Shifting the phase by 0.5 brings it
      // to the wrap, where polyBlep works, and the sign is turned because this edge goes down.
      double q = p + 0.5;
      v -= polyBlep(q - std::floor(q), dt);
      return v;
    }
  }
  return 0;
}

// One tone of a voice; freq sweeps from f0 to f1 over the note length.
void renderTone(Out out, const Voice& v, double startSec, double f0, double f1, bool expSweep, double length,
                double amp) {
  double span = spanOf(v.env, length);
  auto n = static_cast<std::int64_t>(span * kSr);
  auto s0 = static_cast<std::int64_t>(std::llround(startSec * kSr));
  double phase = 0, phase2 = 0;
  std::vector<double> pphase(v.partials.size(), 0.0);
  Svf lp;
  // 1200 cents are an octave: 12 cents give a factor of about 1.007, which pairs 440 Hz with about
  // 443 Hz.
  double detune = std::pow(2.0, v.detuneCents / 1200.0);
  for (std::int64_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSr;
    double e = envelopeAt(v.env, t, length);
    // Stops at 1, so the release stays on the final frequency.
    double u = std::min(t / length, 1.0);
    double f = f0;
    // Halfway from 200 to 800 Hz the exponential sweep is at 400 Hz, an equal step in pitch, and
    // the linear one at 500 Hz. An f1 of 0 means no sweep.
    if (f1 > 0) f = expSweep ? f0 * std::pow(f1 / f0, u) : f0 + (f1 - f0) * u;
    if (v.vibratoDepth > 0) f *= 1.0 + v.vibratoDepth * std::sin(kTwoPi * v.vibratoRate * t);
    double dt = f / kSr;
    double x;
    if (!v.partials.empty()) {
      x = 0;
      for (std::size_t k = 0; k < v.partials.size(); ++k) {
        const Partial& p = v.partials[k];
        pphase[k] += dt * p.ratio;
        if (pphase[k] >= 1) pphase[k] -= std::floor(pphase[k]);
        double pe = p.decay > 0 ? std::exp(-t / p.decay) : 1.0;
        // At or above half the sample rate a partial would fold back as a false lower tone, so it
        // is left out; its phase still runs on for when a sweep brings it back.
        if (dt * p.ratio < 0.5) x += p.amp * pe * std::sin(kTwoPi * pphase[k]);
      }
    } else {
      x = oscillator(v.wave, phase, dt);
      // Halving the sum keeps two oscillators within the range of one. Partials take the other
      // branch and ignore detune.
      if (v.detuneCents != 0) x = 0.5 * (x + oscillator(v.wave, phase2, dt * detune));
    }
    // Phase is summed step by step, because frequency times t would jump in phase whenever a sweep
    // or vibrato changes the frequency.
    phase += dt;
    phase -= std::floor(phase);
    phase2 += dt * detune;
    phase2 -= std::floor(phase2);
    if (v.lowpass > 0) x = lp.process(x, v.lowpass, 0.707, FilterType::Lowpass);
    out.add(s0 + i, x * e * v.volume * amp);
  }
}

void renderNoise(Out out, const NoiseLayer& L, double startSec, double amp) {
  double span = spanOf(L.env, L.length);
  auto n = static_cast<std::int64_t>(span * kSr);
  auto s0 = static_cast<std::int64_t>(std::llround(startSec * kSr));
  Rng rng(L.seed);
  Svf f;
  double b0 = 0, b1 = 0, b2 = 0, brown = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSr;
    double w = rng.next();
    double x = w;
    if (L.color == NoiseColor::Pink) {  // Paul Kellet's economy filter
      b0 = 0.99765 * b0 + w * 0.0990460;
      b1 = 0.96300 * b1 + w * 0.2965164;
      b2 = 0.57000 * b2 + w * 1.0526913;
      x = (b0 + b1 + b2 + w * 0.1848) * 0.25;
    } else if (L.color == NoiseColor::Brown) {
      // A running sum with a leak: dividing by 1.02 pulls it towards 0, so it cannot drift away.
      // Even a steady w of 1 only holds it at (1 + 0.02) / 1.02 = 1.
      brown = (brown + 0.02 * w) / 1.02;
      x = brown * 3.5;
    }
    if (L.filter != FilterType::None) {
      double u = std::min(t / L.length, 1.0);
      double fc = L.filterFreq;
      // The cutoff moves by equal ratios: from 500 to 2000 Hz it is at 1000 Hz halfway.
      if (L.filterFreqEnd > 0) fc = L.filterFreq * std::pow(L.filterFreqEnd / L.filterFreq, u);
      x = f.process(x, fc, L.q, L.filter);
    }
    out.add(s0 + i, x * envelopeAt(L.env, t, L.length) * L.volume * amp);
  }
}

void renderClicks(Out out, const ClickLayer& c) {
  Rng rng(c.seed);
  for (int k = 0; k < c.count; ++k) {
    // Five regular clicks over 0.2 s fall 0.05 s apart, the last at the very end of the spread. A
    // single one sits at the start, which avoids dividing by 0. The draws for time, pitch and
    // level share one generator, so changing their order changes how existing recipes sound.
    double at = c.regular ? c.start + (c.count > 1 ? c.spread * k / (c.count - 1) : 0.0) : c.start + c.spread * rng.unit();
    double f = c.freq * (1.0 + c.freqSpread * rng.next());
    double a = c.volume * (c.regular ? 1.0 : 0.5 + 0.5 * rng.unit());
    auto s0 = static_cast<std::int64_t>(at * kSr);
    // After six decay times the level is e^-6, about 0.25 %. parse() counts the same six into the
    // length.
    auto n = static_cast<std::int64_t>(c.decay * 6 * kSr) + 1;
    for (std::int64_t i = 0; i < n; ++i) {
      double t = static_cast<double>(i) / kSr;
      double ramp = std::min(1.0, t / 0.0003);  // a 0.3 ms onset: crisp, not a step
      out.add(s0 + i, a * ramp * std::exp(-t / c.decay) * std::sin(kTwoPi * f * t));
    }
  }
}

void renderDrum(Out out, Drum d, double at, double amp) {
  Voice v;
  switch (d) {
    case Drum::Kick:
      // Values follow the order of Envelope's fields: attack, hold, decay, sustain, release.
      // Sustain 0 lets the hit die away by itself.
      v.env = {0.001, 0.0, 0.3, 0.0, 0.05};
      renderTone(out, v, at, 140, 45, true, 0.25, amp);
      break;
    case Drum::Snare: {
      v.wave = Wave::Triangle;
      v.env = {0.001, 0.0, 0.12, 0.0, 0.03};
      renderTone(out, v, at, 200, 160, true, 0.12, amp * 0.5);
      NoiseLayer n;
      n.filter = FilterType::Bandpass;
      n.filterFreq = 3500;
      n.q = 0.6;
      n.env = {0.001, 0.0, 0.18, 0.0, 0.04};
      n.length = 0.18;
      // Seeding from the time makes hits differ yet repeat exactly on the next render: those at
      // 0.5 s and 1 s get 501 and 1001.
      n.seed = static_cast<std::uint32_t>(at * 1000) | 1u;
      renderNoise(out, n, at, amp * 1.2);
      break;
    }
    case Drum::Hat:
    case Drum::OpenHat: {
      NoiseLayer n;
      n.filter = FilterType::Highpass;
      n.filterFreq = 7500;
      double len = d == Drum::Hat ? 0.05 : 0.25;
      n.env = {0.001, 0.0, len, 0.0, 0.02};
      n.length = len;
      n.seed = static_cast<std::uint32_t>(at * 977) | 1u;
      renderNoise(out, n, at, amp * 0.6);
      break;
    }
    case Drum::Clap:
      // Three bursts start 11 ms apart, two of 12 ms and a last one of 120 ms that forms the body
      // of the clap.
      for (int k = 0; k < 3; ++k) {
        NoiseLayer n;
        n.filter = FilterType::Bandpass;
        n.filterFreq = 1400;
        n.q = 1.2;
        double len = k == 2 ? 0.12 : 0.012;
        n.env = {0.001, 0.0, len, 0.0, 0.02};
        n.length = len;
        n.seed = static_cast<std::uint32_t>(at * 733 + k) | 1u;
        renderNoise(out, n, at + 0.011 * k, amp * 1.5);
      }
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------- Recipe

Recipe Recipe::parse(std::string_view text, std::string_view source) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {  // also a number too large for a double
    throw RecipeError(std::string(source) + ": not valid JSON (" + e.what() + ")");
  }
  auto d = std::make_shared<RecipeData>();
  Reader r(j, "", source);
  // Only 1 is in range, so another format number fails here; a missing one counts as 1.
  int format = static_cast<int>(r.num("format", 1, 1, 1));
  (void)format;
  if (r.has("aliases")) {
    const json& a = r.sub("aliases");
    if (!a.is_array()) r.fail("aliases", "expected a list of names");
    for (const json& n : a) {
      if (!n.is_string() || n.get<std::string>().empty()) r.fail("aliases", "expected non-empty texts");
      d->aliases.push_back(n.get<std::string>());
    }
  }
  d->gain = r.num("gain", 0.8, 0.01, 0.98);
  bool hasLayers = r.has("layers"), hasTracks = r.has("tracks");
  // Equal means both or neither; a recipe is one kind or the other.
  if (hasLayers == hasTracks) r.fail("", "needs either \"layers\" (a sound) or \"tracks\" (a song)");
  d->song = hasTracks;
  if (d->song) {
    d->tempo = r.num("tempo", 120, 30, 300);
    d->beatsPerBar = static_cast<int>(r.num("beatsPerBar", 4, 1, 16));
    d->bars = static_cast<int>(r.num("bars", 8, 1, 512));
    const json& ts = r.sub("tracks");
    if (!ts.is_array() || ts.empty()) r.fail("tracks", "expected a non-empty list");
    for (std::size_t i = 0; i < ts.size(); ++i) readTrack(ts[i], i, *d, source);
    d->loop = r.boolean("loop", true);
    // 8 bars of 4 beats at tempo 120 give 8 * 4 * 60 / 120 = 16 s.
    d->length = d->bars * d->beatsPerBar * 60.0 / d->tempo;
    // A loop gets no tail: it must stay whole bars long to keep the beat, and Out wraps its
    // ringing notes to the start.
    if (!d->loop) {  // a jingle rings out after its last bar
      double tail = 0.3;
      for (auto& t : d->tracks) tail = std::max(tail, t.voice.env.release + 0.05);
      d->length += tail;
    }
  } else {
    d->duration = r.num("duration", 0, 0, kMaxSeconds);
    const json& ls = r.sub("layers");
    if (!ls.is_array() || ls.empty()) r.fail("layers", "expected a non-empty list");
    for (std::size_t i = 0; i < ls.size(); ++i) readLayer(ls[i], i, *d, source);
    double end = 0;
    for (auto& t : d->tones) end = std::max(end, t.start + spanOf(t.voice.env, t.length));
    for (auto& n : d->noises) end = std::max(end, n.start + spanOf(n.env, n.length));
    for (auto& c : d->clicks) end = std::max(end, c.start + c.spread + c.decay * 6);
    // A set duration wins, even if it cuts layers short. Otherwise the extra 5 ms leave room for
    // the 4 ms fade in render() after the last sound has ended.
    d->length = d->duration > 0 ? d->duration : end + 0.005;
  }
  // The ranges of the single fields do not ensure this: 512 bars of 4 beats at tempo 120 would
  // take 1024 s.
  if (d->length > kMaxSeconds) r.fail("", "longer than the limit of 120 seconds");
  r.finish();
  Recipe rec;
  rec.data_ = std::move(d);
  return rec;
}

const std::vector<std::string>& Recipe::aliases() const { return data_->aliases; }
bool Recipe::loops() const { return data_->loop; }
bool Recipe::isSong() const { return data_->song; }
double Recipe::lengthSeconds() const { return static_cast<double>(lengthSamples()) / kSr; }
std::size_t Recipe::lengthSamples() const {
  // At least one sample, because Out::add and the mean in render() divide by the buffer's size.
  return static_cast<std::size_t>(std::max<long long>(1, std::llround(data_->length * kSr)));
}

std::vector<std::int16_t> Recipe::render() const {
  const RecipeData& d = *data_;
  std::vector<double> buf(lengthSamples(), 0.0);
  Out out{buf, d.loop};
  if (d.song) {
    double beat = 60.0 / d.tempo;
    double total = d.bars * d.beatsPerBar * beat;
    for (const NoteTrack& t : d.tracks) {
      double at = 0;
      // The notes start over until the bars are full, so a two-bar tune is heard four times in 8
      // bars. The 1e-9 absorbs rounding in the summed lengths, which could otherwise start one
      // more note at the very end.
      while (at < total - 1e-9) {
        for (const Note& n : t.notes) {
          if (at >= total - 1e-9) break;
          double len = n.beats * beat * t.gate;
          // Dividing by the root of the note count keeps chords from growing too loud: three notes
          // get about 0.58 each.
          for (double f : n.freqs) renderTone(out, t.voice, at, f, 0, true, len, 1.0 / std::sqrt(n.freqs.size()));
          at += n.beats * beat;
        }
      }
    }
    for (const DrumTrack& t : d.drums) {
      double step = beat / t.stepsPerBeat;
      // Rounded, since the quotient may fall just short of a whole number and a plain cast would
      // lose the last step. 16 s in steps of 0.125 s make 128.
      auto count = static_cast<std::size_t>(std::llround(total / step));
      for (std::size_t i = 0; i < count; ++i) {
        double lvl = t.steps[i % t.steps.size()];
        if (lvl > 0) renderDrum(out, t.drum, i * step, lvl * t.volume);
      }
    }
  } else {
    for (const ToneLayer& t : d.tones) renderTone(out, t.voice, t.start, t.freq, t.freqEnd, t.expSweep, t.length, 1.0);
    for (const NoiseLayer& n : d.noises) renderNoise(out, n, n.start, 1.0);
    for (const ClickLayer& c : d.clicks) renderClicks(out, c);
  }

  // Remove DC: a song by its mean (keeps the loop circular), a sound by a gentle
  // high-pass (keeps its start at zero).
  if (d.loop) {
    double mean = 0;
    for (double v : buf) mean += v;
    mean /= static_cast<double>(buf.size());
    for (double& v : buf) v -= mean;
  } else {
    double prevIn = 0, prevOut = 0;
    // Puts the corner near 12 Hz. Each output is the change of the input plus almost all of the
    // previous output, so a constant level fades to 0.
    const double R = 1.0 - kTwoPi * 12.0 / kSr;
    for (double& v : buf) {
      double y = v - prevIn + R * prevOut;
      prevIn = v;
      prevOut = y;
      v = y;
    }
    // Fade the last 4 ms so a cut-off tail does not click.
    std::size_t fade = std::min<std::size_t>(buf.size(), static_cast<std::size_t>(0.004 * kSr));
    // Runs backwards from the last sample, which becomes exactly 0. Loops skip this, as it would
    // leave a dip at the joint.
    for (std::size_t i = 0; i < fade; ++i) buf[buf.size() - 1 - i] *= static_cast<double>(i) / fade;
  }
  double peak = 0;
  for (double v : buf) peak = std::max(peak, std::abs(v));
  // Puts the loudest sample at the gain: a peak of 2 with gain 0.8 gives 0.4. Volumes in a recipe
  // thus set the balance of its parts, not the overall level. Silence gets 0 instead of a division
  // by zero.
  double scale = peak > 1e-9 ? d.gain / peak : 0.0;
  std::vector<std::int16_t> pcm(buf.size());
  for (std::size_t i = 0; i < buf.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(buf[i] * scale, -1.0, 1.0) * 32767.0));
  return pcm;
}

std::vector<std::uint8_t> encodeWav(const std::vector<std::int16_t>& samples, int sampleRate) {
  auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> w(44 + bytes);
  std::size_t at = 0;
  // Writes the lowest n bytes of v, lowest first, as WAV expects whatever the machine's own byte
  // order.
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) w[at++] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) w[at++] = static_cast<std::uint8_t>(t[i]);
  };
  tag("RIFF");
  // This size leaves out the tag and itself: 44 - 8 = 36 header bytes plus the samples.
  put(36 + bytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(static_cast<std::uint32_t>(sampleRate), 4);
  // Bytes per second, then bytes per sample frame and bits per sample; all three follow from mono
  // 16-bit and must change together.
  put(static_cast<std::uint32_t>(sampleRate * 2), 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(bytes, 4);
  // The cast keeps the bit pattern of negative samples: -2 becomes 0xFFFE and is stored as FE FF.
  for (std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
  return w;
}

}  // namespace wompel::synth
