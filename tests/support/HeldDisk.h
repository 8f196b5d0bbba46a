#pragma once
// A disk that tests can hold still: a BackgroundFileWriter whose writes wait
// while the disk is held, then go to the real disk. It records what reached
// the write, so a test sees which contents were replaced before they got there.
// Its destructor lets go, so a writer that drains behind it never hangs.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/BackgroundFileWriter.h"

namespace wompel::test {

class HeldDisk {
public:
  struct Write {
    std::filesystem::path file;
    std::string content;
  };

  HeldDisk() : state_(std::make_shared<State>()) {
    writer_ = std::make_shared<BackgroundFileWriter>([s = state_](const std::filesystem::path& file,
                                                                   const std::string& content, unsigned mode,
                                                                   std::string* error) {
      std::unique_lock lock(s->mutex);
      ++s->entered;
      s->changed.notify_all();
      s->changed.wait(lock, [&] { return !s->held; });
      s->writes.push_back({file, content});
      lock.unlock();
      return BackgroundFileWriter::writeToDisk(file, content, mode, error);
    });
  }
  ~HeldDisk() { release(); }
  HeldDisk(const HeldDisk&) = delete;
  HeldDisk& operator=(const HeldDisk&) = delete;

  const std::shared_ptr<BackgroundFileWriter>& writer() const { return writer_; }
  void hold() {
    std::lock_guard lock(state_->mutex);
    state_->held = true;
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->held = false;
    state_->changed.notify_all();
  }
  // Until the worker has started `count` writes in all (and waits in the held ones).
  void waitUntilStarted(int count) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->entered >= count; });
  }
  std::vector<Write> writes() const {
    std::lock_guard lock(state_->mutex);
    return state_->writes;
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int entered = 0;
    std::vector<Write> writes;
  };
  std::shared_ptr<State> state_;
  std::shared_ptr<BackgroundFileWriter> writer_;
};

}  // namespace wompel::test
