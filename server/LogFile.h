#pragma once
// The server's log file (--log). Lines are collected in memory and written
// at least every 50 ms (and at the end) by a thread of their own, so a busy
// server pays no system call per request and a request thread never waits
// for the disk. SIGHUP's reopen lets go of a file an outside tool rotated;
// past its size bound the file is rotated here (one earlier file kept as
// FILE.1), so a flood of requests cannot fill the disk.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace wompel::server {

class LogFile {
 public:
  ~LogFile();
  // maxBytes 0: no bound.
  bool open(const std::string& path, std::uint64_t maxBytes = 0);
  bool reopen();
  void write(std::string_view line);
  // Writes what is collected now (the thread does it every 50 ms).
  void flush();

 private:
  bool reopenLocked();
  void rotateLocked();

  std::mutex mutex_;      // pending_, ending_
  std::mutex fileMutex_;  // file_, path_, written_, writing_
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread flusher_;
  std::string path_;
  std::uint64_t maxBytes_ = 0, written_ = 0;
  std::FILE* file_ = nullptr;
  std::string pending_, writing_;
};

}  // namespace wompel::server
