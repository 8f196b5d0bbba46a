#pragma once
// Low-level JSON text: a writer that keeps members in the order they are
// written, a pull reader over a string_view that never throws, and the float
// format shared by ghost texts and records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wompel {

// Longest text formatFloat can produce ("-1.234567E-45" and the like).
inline constexpr std::size_t kMaxFloatText = 16;

// Writes `value` rounded to at most 7 significant digits with a point as the
// decimal separator; locale-independent.
//  - integral values keep ".0" (3 -> "3.0", 0 -> "0.0", -0 -> "0.0");
//  - magnitudes below 1e-4 and from 1e7 on use exponent form: the mantissa,
//    "E", a sign and at least two digits (1.5E-05, 1.234568E+07);
//  - NaN and infinities have no JSON form and are written as 0.0.
// Returns the end of the written text; `out` needs kMaxFloatText bytes.
char* formatFloat(float value, char* out) noexcept;
std::string formatFloat(float value);

enum class NumberStatus { Ok, Malformed, OutOfRange };

// Reads the JSON number starting at `p` (no leading whitespace) into a float
// and moves `p` past it on success. Magnitudes too small for a float read as
// zero; too large ones are OutOfRange.
NumberStatus parseJsonFloat(const char*& p, const char* end, float& out) noexcept;

// Appends `text` as a JSON string literal. Invalid UTF-8 becomes U+FFFD so
// the result is always valid JSON.
void appendJsonString(std::string& out, std::string_view text);

class JsonWriter {
 public:
  // `pretty` indents with four spaces and puts one member or element per line.
  explicit JsonWriter(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  void key(std::string_view name);

  void string(std::string_view text);
  void integer(std::int64_t value);
  void number(float value);
  void boolean(bool value);
  void null();

 private:
  void open(char bracket);
  void close(char bracket);
  void beforeValue();
  void newline();

  std::string& out_;
  bool pretty_;
  int depth_ = 0;
  bool first_ = true;      // nothing written yet in the current container
  bool afterKey_ = false;  // a key was just written; its value follows directly
};

// Pull reader. Each read either succeeds or records the first error (with its
// byte offset) and returns false; after an error every call returns false.
class JsonReader {
 public:
  enum class Kind { Object, Array, String, Number, Bool, Null, End, Invalid };

  static constexpr int kMaxDepth = 64;

  explicit JsonReader(std::string_view text) : text_(text) {}

  Kind peek();

  bool beginObject();
  // Reads the next member name and its colon. Returns false at the closing
  // brace (check failed() to tell the end from an error).
  bool nextMember(std::string_view& name);
  bool beginArray();
  // True when another element follows; false at the closing bracket or on error.
  bool nextElement();

  bool readString(std::string& out);
  // The number exactly as written, checked against the JSON grammar.
  bool readNumberText(std::string_view& out);
  bool readFloat(float& out);
  bool readInt32(std::int32_t& out);
  bool readBool(bool& out);
  bool readNull();
  bool skipValue();
  // Only whitespace may follow the top-level value.
  bool finish();

  bool failed() const noexcept { return !error_.empty(); }
  const std::string& error() const noexcept { return error_; }
  bool fail(std::string_view message);
  // Puts e.g. the member name in front of an error raised further down.
  void addContext(std::string_view context);

 private:
  void skipWhitespace();
  bool expect(char c, std::string_view what);
  bool scanNumber(std::string_view& out);
  bool readStringSlow(std::string& out);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string error_;
  std::string keyScratch_;
  // Per container: whether a member/element has been read yet.
  std::uint64_t started_ = 0;
};

}  // namespace wompel
