/*
 * Converts between values and JSON text, with float formatting and parsing tuned for long lists of
 * numbers. JsonWriter appends to a string and works out commas and indentation from a few state
 * flags, so calls must come in document order. JsonReader is a pull parser: the caller opens a
 * container, loops over its elements or members, reads one value for each and ends with finish().
 * The first error sticks and makes later reads return false, so a caller may check once at the end
 * of a sequence. Strings are written and read through pointers into output sized beforehand, which
 * makes the size bounds essential.
 */
#include "net/protocol/JsonText.h"

#include <utf8proc.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace wompel {

namespace {

// 10^k for k in [-kPowRange, kPowRange], indexed by k + kPowRange.
constexpr int kPowRange = 60;
// The range of 60 covers what formatFloat asks for: the smallest subnormal, near 1.4e-45, needs
// 10^51, and the largest float needs 10^-32.
constexpr std::array<double, 2 * kPowRange + 1> makePow10() {
  std::array<double, 2 * kPowRange + 1> t{};
  double v = 1.0;
  for (int k = 0; k <= kPowRange; ++k) {
    t[static_cast<std::size_t>(kPowRange + k)] = v;
    t[static_cast<std::size_t>(kPowRange - k)] = 1.0 / v;
    v *= 10.0;
  }
  return t;
}
constexpr std::array<double, 2 * kPowRange + 1> kPow10 = makePow10();

// x * 10^(6 - e10): the 7 significant digits of x as a double.
double scaleToSevenDigits(double x, int e10) { return x * kPow10[static_cast<std::size_t>(kPowRange + 6 - e10)]; }

// The two digits of v start at offset 2 * v: 42 is read from offset 84.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Round half to even without a libm call; valid for 0 <= v < 2^52.
double roundEven(double v) {
  // At 2^52 a double has no fraction bits left, so the addition itself rounds: 2.5 becomes 2 and
  // 3.5 becomes 4. This needs the default rounding mode and a build that does not simplify the two
  // operations away.
  constexpr double kMagic = 4503599627370496.0;  // 2^52
  return (v + kMagic) - kMagic;
}

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Writes at most seven significant digits and returns the end of the text, without a terminating
// zero; `out` must have room for kMaxFloatText bytes. Neighbouring floats can share one text:
// 16777216 comes out as 1.677722E+07.
char* formatFloat(float value, char* out) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  // JSON has no form for NaN or infinity, so these become 0.0; negative zero loses its sign here
  // as well.
  if (biased == 0xFF || (bits & 0x7FFFFFFFu) == 0) {  // NaN, infinities, zeros
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  if (bits >> 31) *out++ = '-';
  const double x = std::fabs(static_cast<double>(value));
  // floor(e2 * log10(2)) estimates the decimal exponent; it can be one too low
  // (and too high for subnormals, whose biased exponent is 0).
  const int e2 = static_cast<int>(biased) - 127;
  // 1233 / 4096 approximates log10(2), and the shift rounds down for negative exponents too. For
  // 1000, e2 is 9 and the estimate is 2; scaling gives 10000000, so the first loop below raises
  // e10 to 3.
  int e10 = (e2 * 1233) >> 12;
  // The loops leave `scaled` in [999999.5, 9999999.5), which rounds to exactly seven digits. The
  // limits use .5 so that rounding cannot produce an eighth digit.
  double scaled = scaleToSevenDigits(x, e10);
  while (scaled >= 9999999.5) scaled = scaleToSevenDigits(x, ++e10);
  while (scaled < 999999.5) scaled = scaleToSevenDigits(x, --e10);
  auto mantissa = static_cast<std::uint32_t>(roundEven(scaled));
  // Two digits at a time from independent halves: this loop is the hot spot
  // of writing a ghost.
  char digits[8];
  // 1234567 splits into 123 and 4567, written as "1", "23", "45" and "67".
  const std::uint32_t high = mantissa / 10000;  // 100..999
  const std::uint32_t low = mantissa % 10000;
  digits[0] = static_cast<char>('0' + high / 100);
  std::memcpy(digits + 1, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(digits + 3, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(digits + 5, kDigitPairs + 2 * (low % 100), 2);
  int n = 7;
  while (n > 1 && digits[n - 1] == '0') --n;

  // Plain notation covers exponents -4 to 6: 0.00012 stays as it is, while 0.000012 becomes
  // 1.2E-05. A float's decimal exponent never needs more than two digits.
  if (e10 < -4 || e10 >= 7) {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      for (int i = 1; i < n; ++i) *out++ = digits[i];
    }
    *out++ = 'E';
    *out++ = e10 < 0 ? '-' : '+';
    int a = e10 < 0 ? -e10 : e10;
    *out++ = static_cast<char>('0' + a / 10);
    *out++ = static_cast<char>('0' + a % 10);
  } else if (e10 >= 0) {
    int whole = e10 + 1;
    // Zeros dropped from the digits are put back before the point: 1500 has n = 2 and whole = 4,
    // giving "1500", and the branch below adds ".0".
    for (int i = 0; i < whole; ++i) *out++ = i < n ? digits[i] : '0';
    *out++ = '.';
    if (n > whole) {
      for (int i = whole; i < n; ++i) *out++ = digits[i];
    } else {
      *out++ = '0';
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -e10 - 1; ++i) *out++ = '0';
    for (int i = 0; i < n; ++i) *out++ = digits[i];
  }
  return out;
}

// Reads one number in JSON grammar from the start of the range. `p` moves past it only on Ok, so
// on failure the caller still points at the number's first byte.
NumberStatus parseJsonFloat(const char*& p, const char* end, float& out) noexcept {
  const char* q = p;
  bool negative = false;
  if (q < end && *q == '-') {
    negative = true;
    ++q;
  }
  if (q >= end || !isDigit(*q)) return NumberStatus::Malformed;
  // The digits go into `mantissa` (value = mantissa * 10^exp10) as long as
  // there are at most 19 of them; longer numbers take the slow path below.
  std::uint64_t mantissa = 0;
  int exp10 = 0;
  const char* digitsStart = q;
  // A leading zero ends the integer part, as JSON demands: for "012" the number is 0 and the
  // caller meets the "1" next.
  if (*q == '0') {
    ++q;
  } else {
    // With too many digits this unsigned product wraps around harmlessly, because `exactMantissa`
    // then keeps the result from being used.
    for (; q < end && isDigit(*q); ++q) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
  }
  if (q < end && *q == '.') {
    ++q;
    if (q >= end || !isDigit(*q)) return NumberStatus::Malformed;
    const char* fraction = q;
    for (; q < end && isDigit(*q); ++q) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
    exp10 = -static_cast<int>(q - fraction);
  }
  // Here exp10 is negative exactly when there was a fraction, so the subtraction removes the point
  // from the count. Nineteen digits always fit in 64 bits.
  const bool exactMantissa = (q - digitsStart) - (exp10 < 0 ? 1 : 0) <= 19;  // digits without the point
  if (q < end && (*q == 'e' || *q == 'E')) {
    ++q;
    bool expNegative = false;
    if (q < end && (*q == '+' || *q == '-')) expNegative = *q++ == '-';
    if (q >= end || !isDigit(*q)) return NumberStatus::Malformed;
    int e = 0;
    // Further digits are still consumed once the exponent is large, but no longer added, so `e`
    // stays below a million and cannot overflow.
    for (; q < end && isDigit(*q); ++q)
      if (e < 100000) e = e * 10 + (*q - '0');
    exp10 += expNegative ? -e : e;
  }
  // Exact fast path: both operands are exact floats, so one operation rounds correctly.
  if (exactMantissa && mantissa <= (1u << 24) && exp10 >= -10 && exp10 <= 10) {
    static constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    float f = static_cast<float>(mantissa);
    f = exp10 < 0 ? f / kPow10f[-exp10] : f * kPow10f[exp10];
    out = negative ? -f : f;
    p = q;
    return NumberStatus::Ok;
  }
  auto r = std::from_chars(p, q, out);
  if (r.ec == std::errc()) {
    p = q;
    return NumberStatus::Ok;
  }
  // from_chars reports underflow as out of range too; tell it from overflow.
  double d = 0;
  // 1e-50 is too small for a float but fits a double below 1, so it reads as zero with its sign
  // kept; 1e50 fits a double too but is reported as out of range.
  auto rd = std::from_chars(p, q, d);
  if (rd.ec == std::errc() && std::fabs(d) < 1.0) {
    out = negative ? -0.0f : 0.0f;
    p = q;
    return NumberStatus::Ok;
  }
  return NumberStatus::OutOfRange;
}

std::string formatFloat(float value) {
  char buf[kMaxFloatText];
  return std::string(buf, formatFloat(value, buf));
}

namespace {

// Extra bytes a byte may need in a JSON string: escapes for quote, backslash
// and control characters, and room for U+FFFD in place of a stray byte.
constexpr std::array<std::uint8_t, 256> makeEscapeExtra() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 5;
  t['"'] = 1;
  t['\\'] = 1;
  // A stray byte grows from one byte to the three of U+FFFD. This bound must hold for each byte,
  // since the writer does not check for space.
  for (int c = 0x80; c < 0x100; ++c) t[static_cast<std::size_t>(c)] = 2;
  return t;
}
constexpr std::array<std::uint8_t, 256> kEscapeExtra = makeEscapeExtra();

// The byte a single-character escape stands for; 0 for "u" and invalid ones.
constexpr std::array<char, 256> makeUnescape() {
  std::array<char, 256> t{};
  t['"'] = '"';
  t['\\'] = '\\';
  t['/'] = '/';
  t['b'] = '\b';
  t['f'] = '\f';
  t['n'] = '\n';
  t['r'] = '\r';
  t['t'] = '\t';
  return t;
}
constexpr std::array<char, 256> kUnescape = makeUnescape();

}  // namespace

// `text` must not point into `out`: the resize may move the buffer while the source pointer still
// refers to the old one.
void appendJsonString(std::string& out, std::string_view text) {
  // Size the output once for the worst case, then write through a pointer:
  // ghost texts inside records carry hundreds of thousands of quotes.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t extra = 0;
  for (std::size_t i = 0; i < n; ++i) extra += kEscapeExtra[p[i]];
  const std::size_t start = out.size();
  out.resize(start + n + extra + 2);
  char* o = out.data() + start;
  *o++ = '"';
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    // Plain bytes and the two-character escapes of quote and backslash without
    // a branch: write "\" then the byte over it or after it.
    if (kEscapeExtra[c] <= 1) {
      // For a plain byte `escaped` is 0 and the byte overwrites the backslash; for a quote it is 1
      // and the byte lands behind it. The pointer then advances by one or two.
      const std::size_t escaped = kEscapeExtra[c];
      o[0] = '\\';
      o[escaped] = static_cast<char>(c);
      o += escaped + 1;
      ++i;
      continue;
    }
    if (c >= 0x80) {
      utf8proc_int32_t cp = 0;
      auto len = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(n - i), &cp);
      // Only the one offending byte is replaced and decoding resumes at the next, so valid text
      // after it survives.
      if (len <= 0) {
        std::memcpy(o, kReplacementChar.data(), 3);
        o += 3;
        ++i;
      } else {
        std::memcpy(o, p + i, static_cast<std::size_t>(len));
        o += len;
        i += static_cast<std::size_t>(len);
      }
      continue;
    }
    *o++ = '\\';
    switch (c) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '\n': *o++ = 'n'; break;
      case '\r': *o++ = 'r'; break;
      case '\t': *o++ = 't'; break;
      case '\b': *o++ = 'b'; break;
      case '\f': *o++ = 'f'; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 15];
      }
    }
    ++i;
  }
  *o++ = '"';
  out.resize(static_cast<std::size_t>(o - out.data()));
}

// ---- JsonWriter ----

void JsonWriter::newline() {
  out_.push_back('\n');
  out_.append(static_cast<std::size_t>(depth_) * 4, ' ');
}

// Every value and key passes through here to get its separator. In {"a":1,"b":2} the key a is
// first and gets no comma, the 1 follows a key and only clears `afterKey_`, and the key b gets the
// comma.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ > 0) {
    if (!first_) out_.push_back(',');
    if (pretty_) newline();
  }
  first_ = false;
}

void JsonWriter::open(char bracket) {
  // This must run before the depth changes, because the bracket is itself an element of the
  // enclosing container.
  beforeValue();
  out_.push_back(bracket);
  ++depth_;
  first_ = true;
}

void JsonWriter::close(char bracket) {
  // The depth drops first so that the bracket lines up with its parent. An empty container still
  // has `first_` set and stays on one line; clearing it afterwards tells the parent that it now
  // holds an element. Nothing checks that opens and closes balance.
  --depth_;
  if (pretty_ && !first_) newline();
  out_.push_back(bracket);
  first_ = false;
}

void JsonWriter::key(std::string_view name) {
  beforeValue();
  appendJsonString(out_, name);
  out_ += pretty_ ? ": " : ":";
  // The next call must write the value, since the flag suppresses exactly one separator.
  afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
  beforeValue();
  appendJsonString(out_, text);
}

void JsonWriter::integer(std::int64_t value) {
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
}

void JsonWriter::number(float value) {
  beforeValue();
  char buf[kMaxFloatText];
  out_.append(buf, formatFloat(value, buf));
}

void JsonWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

// ---- JsonReader ----

bool JsonReader::fail(std::string_view message) {
  if (error_.empty()) {
    error_.assign(message);
    error_ += " (at byte " + std::to_string(pos_) + ")";
  }
  return false;
}

void JsonReader::addContext(std::string_view context) {
  // Contexts go in front, so adding them from the innermost level outwards gives a path with the
  // outermost first.
  if (!error_.empty()) error_ = std::string(context) + ": " + error_;
}

void JsonReader::skipWhitespace() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

bool JsonReader::expect(char c, std::string_view what) {
  if (failed()) return false;
  skipWhitespace();
  if (pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  return fail(std::string("expected ") + std::string(what));
}

// Judges by the first character alone and consumes only whitespace: "tru" counts as Bool here and
// fails when it is read.
JsonReader::Kind JsonReader::peek() {
  if (failed()) return Kind::Invalid;
  skipWhitespace();
  if (pos_ >= text_.size()) return Kind::End;
  switch (text_[pos_]) {
    case '{': return Kind::Object;
    case '[': return Kind::Array;
    case '"': return Kind::String;
    case 't':
    case 'f': return Kind::Bool;
    case 'n': return Kind::Null;
    default: return (text_[pos_] == '-' || isDigit(text_[pos_])) ? Kind::Number : Kind::Invalid;
  }
}

bool JsonReader::beginObject() {
  if (!expect('{', "an object")) return false;
  if (depth_ >= kMaxDepth) return fail("nested too deeply");
  ++depth_;
  // `started_` holds one bit per nesting level, and an earlier sibling at this depth may have left
  // its bit set. kMaxDepth must not exceed 64, or the shift would leave the word.
  started_ &= ~(std::uint64_t{1} << (depth_ - 1));
  return true;
}

bool JsonReader::beginArray() {
  if (!expect('[', "an array")) return false;
  if (depth_ >= kMaxDepth) return fail("nested too deeply");
  ++depth_;
  started_ &= ~(std::uint64_t{1} << (depth_ - 1));
  return true;
}

// True means exactly one value must be read before the next call. False means either the end of
// the array or an error, which failed() tells apart.
bool JsonReader::nextElement() {
  if (failed()) return false;
  if (depth_ == 0) return fail("not inside an array");
  skipWhitespace();
  std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
  if (pos_ < text_.size() && text_[pos_] == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  // The first element takes no comma. After a trailing comma, as in [1,], this returns true and
  // reading the missing value then fails.
  if ((started_ & bit) && !expect(',', "',' or ']'")) return false;
  started_ |= bit;
  return true;
}

// On true the reader stands behind the colon. `name` may point into `keyScratch_`, which the next
// escaped name overwrites, so use or copy it before reading further members.
bool JsonReader::nextMember(std::string_view& name) {
  if (failed()) return false;
  if (depth_ == 0) return fail("not inside an object");
  skipWhitespace();
  std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
  if (pos_ < text_.size() && text_[pos_] == '}') {
    ++pos_;
    --depth_;
    return false;
  }
  if ((started_ & bit) && !expect(',', "',' or '}'")) return false;
  started_ |= bit;
  skipWhitespace();
  if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a member name");
  // Fast path: names without escapes are handed out as views into the text.
  std::size_t end = pos_ + 1;
  while (end < text_.size() && text_[end] != '"' && text_[end] != '\\' &&
         static_cast<unsigned char>(text_[end]) >= 0x20)
    ++end;
  if (end < text_.size() && text_[end] == '"') {
    name = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
  } else {
    // Names with escapes come here, and so do unterminated ones and those with control characters,
    // for which the slow path reports the error.
    if (!readStringSlow(keyScratch_)) return false;
    name = keyScratch_;
  }
  return expect(':', "':'");
}

bool JsonReader::readString(std::string& out) {
  if (failed()) return false;
  skipWhitespace();
  if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a string");
  const char* begin = text_.data() + pos_ + 1;
  const char* end = text_.data() + text_.size();
  // The first quote may be an escaped one; the scan below then stops at its backslash and the slow
  // path takes over. No quote at all also leads there, for the error message.
  const char* q = static_cast<const char*>(std::memchr(begin, '"', static_cast<std::size_t>(end - begin)));
  if (q) {
    // No escape or control character before the quote: copy in one go.
    const char* p = begin;
    while (p < q && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    if (p == q) {
      out.assign(begin, q);
      pos_ = static_cast<std::size_t>(q - text_.data()) + 1;
      return true;
    }
  }
  return readStringSlow(out);
}

bool JsonReader::readStringSlow(std::string& out) {
  ++pos_;  // opening quote
  // Find the closing quote first; the decoded text is never longer than the
  // escaped one, so the output is sized once and written through a pointer.
  std::size_t close = pos_;
  while (close < text_.size() && text_[close] != '"') {
    const char c = text_[close];
    if (static_cast<unsigned char>(c) < 0x20) {
      pos_ = close;
      return fail("control character in string");
    }
    // A backslash takes the next character with it, so \" does not end the string. This can step
    // past the end of the text, hence the >= in the check below.
    close += 1 + static_cast<std::size_t>(c == '\\');
  }
  if (close >= text_.size()) return fail("unterminated string");
  out.resize(close - pos_);
  char* o = out.data();
  auto readHex4 = [&](std::uint32_t& v) {
    // Digits must lie before the closing quote, and `pos_` moves only when all four are valid.
    if (pos_ + 4 > close) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hexValue(text_[pos_ + static_cast<std::size_t>(i)]);
      if (h < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(h);
    }
    pos_ += 4;
    return true;
  };
  while (pos_ < close) {
    // Plain bytes and single-character escapes without a branch; text_[close]
    // is the quote, so the look-ahead stays inside the text.
    const char c = text_[pos_];
    const bool escaped = c == '\\';
    const char unescaped = kUnescape[static_cast<unsigned char>(text_[pos_ + 1])];
    if (!escaped || unescaped != 0) {
      *o++ = escaped ? unescaped : c;
      pos_ += 1 + static_cast<std::size_t>(escaped);
      continue;
    }
    char e = text_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '/': *o++ = '/'; break;
      case 'b': *o++ = '\b'; break;
      case 'f': *o++ = '\f'; break;
      case 'n': *o++ = '\n'; break;
      case 'r': *o++ = '\r'; break;
      case 't': *o++ = '\t'; break;
      case 'u': {
        std::uint32_t cp = 0;
        if (!readHex4(cp)) return fail("bad \\u escape");
        if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
          std::size_t save = pos_;
          pos_ += 2;
          std::uint32_t low = 0;
          if (readHex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            // The second escape is no partner, so step back and let the loop decode it by itself;
            // the first one becomes U+FFFD.
            pos_ = save;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // lone surrogate: no UTF-8 form
        o += utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), reinterpret_cast<utf8proc_uint8_t*>(o));
        break;
      }
      default: return fail("bad escape in string");
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  pos_ = close + 1;
  return true;
}

// Checks the grammar and hands out the number's text without converting it, so its size is not
// judged here. `pos_` moves only when the whole number is well formed.
bool JsonReader::scanNumber(std::string_view& out) {
  if (failed()) return false;
  skipWhitespace();
  std::size_t start = pos_;
  std::size_t p = pos_;
  const std::size_t n = text_.size();
  if (p < n && text_[p] == '-') ++p;
  if (p >= n || !isDigit(text_[p])) return fail("expected a number");
  if (text_[p] == '0') {
    ++p;
  } else {
    while (p < n && isDigit(text_[p])) ++p;
  }
  if (p < n && text_[p] == '.') {
    ++p;
    if (p >= n || !isDigit(text_[p])) return fail("malformed number");
    while (p < n && isDigit(text_[p])) ++p;
  }
  if (p < n && (text_[p] == 'e' || text_[p] == 'E')) {
    ++p;
    if (p < n && (text_[p] == '+' || text_[p] == '-')) ++p;
    if (p >= n || !isDigit(text_[p])) return fail("malformed number");
    while (p < n && isDigit(text_[p])) ++p;
  }
  out = text_.substr(start, p - start);
  pos_ = p;
  return true;
}

bool JsonReader::readNumberText(std::string_view& out) { return scanNumber(out); }

bool JsonReader::readFloat(float& out) {
  if (failed()) return false;
  skipWhitespace();
  const char* p = text_.data() + pos_;
  switch (parseJsonFloat(p, text_.data() + text_.size(), out)) {
    // The position moves only on success, so the messages for the other cases name the byte where
    // the number starts.
    case NumberStatus::Ok: pos_ = static_cast<std::size_t>(p - text_.data()); return true;
    case NumberStatus::Malformed: return fail("expected a number");
    case NumberStatus::OutOfRange: return fail("number out of range");
  }
  return false;
}

bool JsonReader::readInt32(std::int32_t& out) {
  std::string_view t;
  if (!scanNumber(t)) return false;
  if (t.find_first_of(".eE") == std::string_view::npos) {
    std::int64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // Going through 64 bits lets 2147483648 parse and then fail the range check instead of
    // wrapping.
    if (r.ec == std::errc() && v >= std::numeric_limits<std::int32_t>::min() &&
        v <= std::numeric_limits<std::int32_t>::max()) {
      out = static_cast<std::int32_t>(v);
      return true;
    }
    return fail("integer out of range");
  }
  // Other writers may put 1500 as 1500.0 or 1.5e3; accept integral values.
  double d = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), d);
  // The range is tested before the cast, which would be undefined for a value outside it. 1.5e3
  // gives 1500, while 1500.5 is refused.
  if (r.ec == std::errc() && d == std::floor(d) && d >= std::numeric_limits<std::int32_t>::min() &&
      d <= std::numeric_limits<std::int32_t>::max()) {
    out = static_cast<std::int32_t>(d);
    return true;
  }
  return fail("expected an integer");
}

bool JsonReader::readBool(bool& out) {
  if (failed()) return false;
  skipWhitespace();
  // Only these four characters are compared; for "truex" the leftover x fails at the next
  // separator or in finish().
  if (text_.substr(pos_, 4) == "true") {
    pos_ += 4;
    out = true;
    return true;
  }
  if (text_.substr(pos_, 5) == "false") {
    pos_ += 5;
    out = false;
    return true;
  }
  return fail("expected true or false");
}

bool JsonReader::readNull() {
  if (failed()) return false;
  skipWhitespace();
  if (text_.substr(pos_, 4) == "null") {
    pos_ += 4;
    return true;
  }
  return fail("expected null");
}

// Steps over one value of any kind by recursion, which the depth limit in the begin functions
// bounds. Strings are still decoded, so a bad escape fails, but a number is checked for grammar
// only and 1e999 passes.
bool JsonReader::skipValue() {
  switch (peek()) {
    case Kind::Object: {
      if (!beginObject()) return false;
      std::string_view name;
      while (nextMember(name))
        if (!skipValue()) return false;
      // The loop also ends on an error, so a closed object has to be confirmed here.
      return !failed();
    }
    case Kind::Array: {
      if (!beginArray()) return false;
      while (nextElement())
        if (!skipValue()) return false;
      return !failed();
    }
    case Kind::String: {
      std::string ignored;
      return readString(ignored);
    }
    case Kind::Number: {
      std::string_view ignored;
      return scanNumber(ignored);
    }
    case Kind::Bool: {
      bool ignored;
      return readBool(ignored);
    }
    case Kind::Null: return readNull();
    case Kind::End: return fail("unexpected end of text");
    // peek() also gives Invalid after an earlier error; fail() then keeps that first message.
    case Kind::Invalid: return fail("expected a value");
  }
  return false;
}

// Call this last: it reports any earlier error and refuses everything but whitespace behind the
// value.
bool JsonReader::finish() {
  if (failed()) return false;
  skipWhitespace();
  if (pos_ != text_.size()) return fail("unexpected text after the value");
  return true;
}

}  // namespace wompel
