#pragma once
// The log: lines go to stderr and to a log file; tests capture them.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace wompel {

enum class LogLevel { Info, Warn, Error };

class Log {
public:
  Log() = default;
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void info(std::string_view text) { write(LogLevel::Info, text); }
  void warn(std::string_view text) { write(LogLevel::Warn, text); }
  void error(std::string_view text) { write(LogLevel::Error, text); }
  void write(LogLevel level, std::string_view text);

  // Appends to this file from now on (the folder is created). False if it cannot be opened.
  // A file already larger than kRotateBytes is first moved to "<path>.1" (replacing
  // the one before), so the log of a game played for years stays small.
  bool openFile(const std::string& path);
  static constexpr uintmax_t kRotateBytes = 1 << 20;
  const std::string& filePath() const { return filePath_; }
  void setEchoToStderr(bool on) { echo_ = on; }

  using Sink = std::function<void(LogLevel, std::string_view)>;
  int addSink(Sink sink);
  void removeSink(int id);

  static std::string_view levelName(LogLevel level);
  // The text as one line of printable UTF-8: control characters as \n, \r,
  // \t, \xNN or \uNNNN (C1), bytes that are not UTF-8 as \xNN. Every line
  // written goes through this, whatever its source.
  static std::string escape(std::string_view text);

private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string filePath_;
  bool echo_ = true;
  std::vector<std::pair<int, Sink>> sinks_;
  int nextSink_ = 1;
};

// Records every line written while it lives (for tests).
class LogCapture {
public:
  explicit LogCapture(Log& log);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    LogLevel level;
    std::string text;
  };
  std::vector<Line> entries() const;
  std::vector<std::string> lines() const;
  bool contains(std::string_view substring) const;
  int count(std::string_view substring) const;
  void clear();

private:
  Log& log_;
  int sink_;
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace wompel
