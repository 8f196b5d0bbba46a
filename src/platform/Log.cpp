/*
 * Turns each message into one escaped line and passes it to stderr, the open log file and the
 * registered sinks. write() escapes first, does both outputs and copies the sink list under the
 * mutex, then calls the copies unlocked. LogCapture is such a sink and guards its lines with a
 * mutex of its own. Its destructor unregisters through the stored reference, so the Log must
 * outlive it.
 */
#include "platform/Log.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace wompel {

Log::~Log() {
  if (file_) std::fclose(file_);
}

std::string_view Log::levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warn: return "warn";
    case LogLevel::Error: return "error";
  }
  // Reached only by a value outside the enumerators.
  return "info";
}

namespace {

// Length of the well-formed UTF-8 sequence at text[i], 0 if there is none.
size_t utf8Length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  size_t n = 0;
  unsigned min = 0, cp = 0;
  // Bytes 0x80..0xC1 are continuations or leads of overlong forms, and leads above 0xF4 would
  // exceed U+10FFFF, so neither starts a sequence.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, min = 0x80, cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, min = 0x800, cp = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, min = 0x10000, cp = b & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is rejected before its missing bytes are read.
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are not
  // valid in UTF-8 either.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  static const char* const kDigits = "0123456789abcdef";
  out += prefix;
  for (int d = digits - 1; d >= 0; --d) out += kDigits[(value >> (4 * d)) & 0xF];
}

}  // namespace

std::string Log::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (b < 0x20 || b == 0x7F) {
            appendHex(out, "\\x", b, 2);
          } else {
            out += static_cast<char>(b);
          }
      }
      ++i;
      continue;
    }
    const size_t n = utf8Length(text, i);
    if (n == 0) {
      appendHex(out, "\\x", b, 2);  // not UTF-8: the byte as a number
      // Only one byte is skipped, so a valid character right after a bad byte is still recognized.
      ++i;
      continue;
    }
    // C1 controls (U+0080..U+009F) are two-byte sequences starting with 0xC2.
    const unsigned char next = static_cast<unsigned char>(text[i + 1]);
    if (n == 2 && b == 0xC2 && next < 0xA0) {
      appendHex(out, "\\u", next, 4);
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

void Log::write(LogLevel level, std::string_view raw) {
  // Outside text (server replies, nicknames, file names) reaches the log too:
  // escaped here, once, it can never start a line of its own or send a
  // terminal escape sequence.
  const std::string text = escape(raw);
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(mutex_);
    if (echo_) std::cerr << "[" << levelName(level) << "] " << text << "\n";
    if (file_) {
      // The text is not NUL-terminated for printf's sake but bounded by its length; escape() has
      // already turned NUL bytes into \x00, so none cuts the line short.
      std::fprintf(file_, "[%s] %.*s\n", levelName(level).data(), static_cast<int>(text.size()), text.data());
      std::fflush(file_);
    }
    for (auto& [id, s] : sinks_) sinks.push_back(s);
  }
  // Outside the lock, so a sink may log itself.
  for (auto& s : sinks) s(level, text);
}

bool Log::openFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  // For a missing file file_size returns the largest uintmax_t and sets ec, so the size test alone
  // would pass. Reading ec after the call prevents a pointless rename.
  if (std::filesystem::file_size(p, ec) > kRotateBytes && !ec) {
    std::filesystem::rename(p, std::filesystem::path(path + ".1"), ec);
  }
  std::FILE* f = std::fopen(path.c_str(), "a");
  std::lock_guard lock(mutex_);
  // The old file is closed only after the new one has opened, so a failure leaves logging to the
  // old file intact.
  if (!f) return false;
  if (file_) std::fclose(file_);
  file_ = f;
  filePath_ = path;
  return true;
}

int Log::addSink(Sink sink) {
  std::lock_guard lock(mutex_);
  int id = nextSink_++;
  sinks_.emplace_back(id, std::move(sink));
  return id;
}

void Log::removeSink(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(sinks_, [id](auto& s) { return s.first == id; });
}

LogCapture::LogCapture(Log& log) : log_(log) {
  // The sink captures this, which is why a LogCapture cannot be copied.
  sink_ = log_.addSink([this](LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
  });
}

LogCapture::~LogCapture() { log_.removeSink(sink_); }

std::vector<LogCapture::Line> LogCapture::entries() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& l : lines_) out.push_back(l.text);
  return out;
}

bool LogCapture::contains(std::string_view substring) const { return count(substring) > 0; }

int LogCapture::count(std::string_view substring) const {
  std::lock_guard lock(mutex_);
  // Counts matching lines, not occurrences, and searches the escaped text: a newline in a message
  // is found as a backslash and an n.
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) {
    return l.text.find(substring) != std::string::npos;
  }));
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace wompel
