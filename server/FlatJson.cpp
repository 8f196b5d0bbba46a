/*
 * Checks a whole JSON text in one pass from left to right and keeps only the members of its outer
 * object. The parsing methods share one cursor: each starts at its piece and on success leaves the
 * cursor just behind it. A failed text or number can leave it midway, so callers give up instead
 * of trying another reading. Nested values go through the same text and number checks, but their
 * results are dropped. Members are stored as they are read, so after a result other than Ok the
 * map may hold some of them.
 */
#include "server/FlatJson.h"

#include <charconv>
#include <cstring>

namespace wompel::server {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view t) : p_(t.data()), end_(t.data() + t.size()) {}

  FlatResult object(FlatObject& out) {
    skipSpace();
    if (!eat('{')) return FlatResult::Invalid;
    skipSpace();
    if (eat('}')) return finish();
    while (true) {
      std::string key;
      skipSpace();
      if (!string(key)) return FlatResult::Invalid;
      skipSpace();
      if (!eat(':')) return FlatResult::Invalid;
      skipSpace();
      FlatValue v;
      if (p_ < end_ && (*p_ == '{' || *p_ == '[')) {
        v.kind = FlatValue::Kind::Nested;
        // Both failures return false; tooDeep_ tells them apart.
        if (!nested(1)) return tooDeep_ ? FlatResult::TooComplex : FlatResult::Invalid;
      } else if (!value(v)) {
        return FlatResult::Invalid;
      }
      out.insert_or_assign(std::move(key), std::move(v));
      // Counts distinct names, since a repeated one replaces its entry: the 65th distinct name
      // ends the read.
      if (out.size() > kMaxFlatMembers) return FlatResult::TooComplex;
      skipSpace();
      // After a comma the loop demands another name, so {"a":1,} is Invalid.
      if (eat(',')) continue;
      if (eat('}')) return finish();
      return FlatResult::Invalid;
    }
  }

 private:
  FlatResult finish() {
    skipSpace();
    return p_ == end_ ? FlatResult::Ok : FlatResult::Invalid;
  }

  bool eat(char c) {
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  // Does not look at what follows the word: "truex" passes here and fails in the caller, which
  // then needs a comma or a closing bracket.
  bool literal(const char* word) {
    const std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }

  bool value(FlatValue& v) {
    if (p_ >= end_) return false;
    switch (*p_) {
      case '"':
        v.kind = FlatValue::Kind::Text;
        return string(v.text);
      case 't':
        v.kind = FlatValue::Kind::Bool;
        v.boolean = true;
        return literal("true");
      case 'f':
        v.kind = FlatValue::Kind::Bool;
        return literal("false");
      case 'n':
        v.kind = FlatValue::Kind::Null;
        return literal("null");
      default:
        return number(v);
    }
  }

  // Checks one array or object at *p_ and steps over it. Recursion stops
  // at kMaxFlatDepth, so the stack stays small whatever the body holds.
  bool nested(int depth) {
    // Members of the outer object start at depth 1, so 32 levels below it pass and the 33rd sets
    // the flag.
    if (depth > kMaxFlatDepth) {
      tooDeep_ = true;
      return false;
    }
    const char close = *p_ == '{' ? '}' : ']';
    const bool isObject = close == '}';
    ++p_;
    skipSpace();
    if (eat(close)) return true;
    std::string scratch;
    while (true) {
      skipSpace();
      if (isObject) {
        // string() appends, so the previous name has to go first.
        scratch.clear();
        if (!string(scratch)) return false;
        skipSpace();
        if (!eat(':')) return false;
        skipSpace();
      }
      if (p_ < end_ && (*p_ == '{' || *p_ == '[')) {
        if (!nested(depth + 1)) return false;
      } else {
        FlatValue ignored;
        if (!value(ignored)) return false;
      }
      skipSpace();
      if (eat(',')) continue;
      return eat(close);
    }
  }

  // JSON number grammar; integers that fit 64 bits are kept as such.
  bool number(FlatValue& v) {
    const char* start = p_;
    eat('-');
    if (p_ >= end_) return false;
    // A leading zero stands alone: for 01 the cursor stops at the 1, where the caller finds
    // neither comma nor bracket.
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;
    }
    bool integral = true;
    if (eat('.')) {
      integral = false;
      if (!digits()) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      // Takes one sign at most; 1e+-5 then fails in digits().
      if (!eat('+')) eat('-');
      if (!digits()) return false;
    }
    v.kind = FlatValue::Kind::OtherNumber;
    if (integral) {
      const auto [q, ec] = std::from_chars(start, p_, v.integer);
      // 9223372036854775808 is one too large for int64, so it stays OtherNumber with integer 0.
      // 1.0 and 1e3 are OtherNumber too, whatever their value.
      if (ec == std::errc() && q == p_) v.kind = FlatValue::Kind::Integer;
    }
    return true;
  }
  // Needs at least one digit, which rejects "1." and "1e".
  bool digits() {
    const char* s = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ > s;
  }

  // Expects a code point up to 0x10FFFF that is no surrogate; string() sees to that. Example:
  // 0x20AC takes the three-byte branch and gives E2 82 AC.
  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(std::uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // One well-formed UTF-8 sequence (no overlongs, no surrogates, <= U+10FFFF).
  bool utf8Sequence() {
    const auto b0 = static_cast<unsigned char>(*p_);
    int len;
    std::uint32_t cp;
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes from 0xF5 up would exceed U+10FFFF,
    // so no branch takes them.
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
    else return false;
    if (end_ - p_ < len) return false;
    for (int i = 1; i < len; ++i) {
      const auto b = static_cast<unsigned char>(p_[i]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, an overlong form, and ED
    // A0 80 to the surrogate 0xD800.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    p_ += len;
    return true;
  }

  bool string(std::string& out) {
    if (!eat('"')) return false;
    while (true) {
      // Copy the longest run that needs no decoding.
      const char* run = p_;
      while (p_ < end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++p_;
        } else if (!utf8Sequence()) {
          return false;
        }
      }
      // Must come before the escape is decoded, to keep the order of the text; the run is empty
      // when two escapes follow each other.
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ >= end_) return false;
      const char c = *p_++;
      if (c == '"') return true;
      if (c != '\\') return false;  // raw control character
      if (p_ >= end_) return false;
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  const char* p_;
  const char* end_;
  bool tooDeep_ = false;
};

}  // namespace

FlatResult parseFlatObject(std::string_view text, FlatObject& out) {
  // Members left from an earlier call would otherwise mix with the new ones and count towards the
  // limit.
  out.clear();
  return Reader(text).object(out);
}

}  // namespace wompel::server
