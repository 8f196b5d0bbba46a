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
  return "info";
}

void Log::write(LogLevel level, std::string_view text) {
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(mutex_);
    if (echo_) std::cerr << "[" << levelName(level) << "] " << text << "\n";
    if (file_) {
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
  if (std::filesystem::file_size(p, ec) > kRotateBytes && !ec) {
    std::filesystem::rename(p, std::filesystem::path(path + ".1"), ec);
  }
  std::FILE* f = std::fopen(path.c_str(), "a");
  std::lock_guard lock(mutex_);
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
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) {
    return l.text.find(substring) != std::string::npos;
  }));
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace wompel
