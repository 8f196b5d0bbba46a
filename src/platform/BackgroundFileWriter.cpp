/*
 * Queues file contents and writes them one at a time on a worker thread. write() keeps the newest
 * job per path in waiting_ and the path's turn in order_; run() takes the oldest, writes it with
 * the lock released and records the outcome in states_, where state() and waitUntilWritten() find
 * it. mutex_ guards all of these.
 */
#include "platform/BackgroundFileWriter.h"

#include "platform/UserFolders.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/threading.h>
#endif

namespace wompel {

bool BackgroundFileWriter::writeToDisk(const std::filesystem::path& file, const std::string& content, unsigned mode,
                                       std::string* error) {
  // If the folder cannot be made, the write is not tried.
  return ensureDirectory(file.parent_path(), error) && writeFileAtomically(file, content, mode, error);
}

BackgroundFileWriter::BackgroundFileWriter(WriteFunction write)
    : write_(write ? std::move(write) : WriteFunction(writeToDisk)) {}

BackgroundFileWriter::~BackgroundFileWriter() {
  {
    // Set under the lock, or the worker could miss the stop between testing its condition and
    // going to sleep. The lock must be free again before the join, because the worker needs it to
    // finish.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  if (worker_.joinable()) worker_.join();
}

BackgroundFileWriter::Sequence BackgroundFileWriter::write(const std::filesystem::path& file, std::string content,
                                                           unsigned mode) {
  // `mutable` lets the content be moved out instead of copied, so this maker is good for one call;
  // run() makes just one.
  return write(file, [content = std::move(content)]() mutable { return std::move(content); }, mode);
}

BackgroundFileWriter::Sequence BackgroundFileWriter::write(const std::filesystem::path& file, ContentMaker makeContent,
                                                           unsigned mode) {
  Sequence sequence;
  {
    std::lock_guard lock(mutex_);
    sequence = next_++;
    auto [job, fresh] = waiting_.try_emplace(file);
    // A replaced job keeps its place in the order: the file waited that long already.
    if (fresh) order_.push_back(file);
    // With hand-overs A=1, B=2, A=3 before the worker gets to them, order_ stays A, B and A's job
    // carries 3; content 1 is never written. Paths are compared as spelled, so two spellings of a
    // file count as two files.
    job->second = Job{std::move(makeContent), mode, sequence};
    states_[file].handedOver = sequence;
    // Started on the first hand-over: most engines of the tests never write a file.
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  }
  work_.notify_one();
  return sequence;
}

BackgroundFileWriter::FileState BackgroundFileWriter::state(const std::filesystem::path& file) const {
  std::lock_guard lock(mutex_);
  auto it = states_.find(file);
  return it == states_.end() ? FileState{} : it->second;
}

BackgroundFileWriter::FileState BackgroundFileWriter::waitUntilWritten(const std::filesystem::path& file,
                                                                       Sequence sequence) {
  std::unique_lock lock(mutex_);
  // The reference stays valid during the wait: map entries do not move and none is erased. A file
  // never handed over gets zeros here and returns at once.
  FileState& s = states_[file];
  // 0, or a number this file never had, means its newest.
  if (sequence == 0 || sequence > s.handedOver) sequence = s.handedOver;
  if (!mayWaitHere()) return s;
  // At least, not equal: a replaced number is never tried itself, its successor's settles it.
  finished_.wait(lock, [&] { return s.tried >= sequence; });
  return s;
}

void BackgroundFileWriter::drain() {
  if (!mayWaitHere()) return;
  std::unique_lock lock(mutex_);
  // order_ is already empty while the last file is being written, hence the second condition.
  finished_.wait(lock, [&] { return order_.empty() && !writing_; });
}

bool BackgroundFileWriter::mayWaitHere() {
#ifdef __EMSCRIPTEN__
  return !emscripten_is_main_runtime_thread();
#else
  return true;
#endif
}

void BackgroundFileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stop_ || !order_.empty(); });
    // At the stop the waiting files are still written: the destructor drains.
    if (order_.empty()) return;
    const std::filesystem::path file = std::move(order_.front());
    order_.pop_front();
    auto it = waiting_.find(file);
    Job job = std::move(it->second);
    // Taken out before unlocking, so a hand-over during the write queues the file afresh.
    waiting_.erase(it);
    writing_ = true;
    lock.unlock();
    std::string error;
    bool ok = false;
    // An exception leaving the thread's function would end the program.
    try {
      ok = write_(file, job.makeContent(), job.mode, &error);
    } catch (const std::exception& e) {
      error = std::string("cannot make the content: ") + e.what();
    }
    lock.lock();
    writing_ = false;
    FileState& s = states_[file];
    // Set on failure too, so waiters wake; `written` then stays behind, which is what failed()
    // reports.
    s.tried = job.sequence;
    if (ok) {
      s.written = job.sequence;
      s.error.clear();
    } else {
      s.error = error.empty() ? "unknown error" : error;
    }
    // All are woken, since waiters may be waiting for different files.
    finished_.notify_all();
  }
}

}  // namespace wompel
