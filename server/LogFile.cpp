/*
 * Lines pass through two buffers: write() appends to one under mutex_, and flush() swaps it with
 * the other, then does the file work holding only fileMutex_. Where both locks are held,
 * fileMutex_ is taken first. The background thread starts only once open() has a file.
 */
#include "server/LogFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace wompel::server {

LogFile::~LogFile() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (flusher_.joinable()) flusher_.join();
  // Lines added after the thread's last round are still in memory; with the thread joined, they
  // are written here before the file closes.
  flush();
  if (file_) std::fclose(file_);
}

bool LogFile::open(const std::string& path, std::uint64_t maxBytes) {
  {
    std::lock_guard lock(fileMutex_);
    path_ = path;
    maxBytes_ = maxBytes;
    if (!reopenLocked()) return false;
  }
  flusher_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!ending_) {
      wake_.wait_for(lock, std::chrono::milliseconds(50));
      lock.unlock();
      flush();
      lock.lock();
    }
  });
  return true;
}

bool LogFile::reopen() {
  flush();  // what came before the rotation goes to the old file
  std::lock_guard lock(fileMutex_);
  return reopenLocked();
}

void LogFile::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  pending_.append(line);
  pending_ += '\n';
}

void LogFile::flush() {
  std::lock_guard file(fileMutex_);
  {
    std::lock_guard lock(mutex_);
    writing_.swap(pending_);
  }
  if (file_ && !writing_.empty()) {
    // Tested before writing, so a batch is never split: with a bound of 100, 80 written and 30
    // waiting, the file is rotated first and the 30 open the new one. An empty file takes even an
    // oversized batch.
    if (maxBytes_ > 0 && written_ > 0 && written_ + writing_.size() > maxBytes_) rotateLocked();
    std::fwrite(writing_.data(), 1, writing_.size(), file_);
    std::fflush(file_);
    written_ += writing_.size();
  }
  writing_.clear();
}

bool LogFile::reopenLocked() {
  std::FILE* fresh = std::fopen(path_.c_str(), "a");
  if (!fresh) return false;  // keep writing to the old one
  if (file_) std::fclose(file_);
  file_ = fresh;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_, ec);
  written_ = ec ? 0 : size;
  return true;
}

void LogFile::rotateLocked() {
  std::error_code ec;
  std::filesystem::rename(path_, path_ + ".1", ec);
  if (ec) return;  // cannot move it: keep writing where we are
  reopenLocked();
}

}  // namespace wompel::server
