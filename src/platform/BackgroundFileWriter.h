#pragma once
// Writes files on one worker thread, so a frame that saves spends no time on
// the disk (an fsync takes milliseconds here and far longer on a busy or slow
// disk).
//
// The frame hands over a file's whole new content (or a function that makes it
// from a snapshot, so turning it into text is off the frame too) and goes on
// at once. A newer
// content for the same file replaces one still waiting, so a burst of saves
// costs one write. Every hand-over gets a sequence number, rising across all
// files; state(file) tells which one is on disk, so a caller that must not go
// on before its data is durable (the send queue, before it sends) asks without
// waiting. Each write is writeFileAtomically's: a crash leaves the old file or
// the new one, whole.
//
// Nothing is logged here: the owner of a file reads a failure from state() on
// its own thread and logs it, and its next hand-over is the retry.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace wompel {

class BackgroundFileWriter {
public:
  using Sequence = std::uint64_t;
  // Makes `content` the file's durable content; false with a message in *error.
  using WriteFunction =
      std::function<bool(const std::filesystem::path& file, const std::string& content, unsigned mode, std::string* error)>;

  struct FileState {
    Sequence handedOver = 0;  // newest hand-over for the file
    Sequence tried = 0;       // newest one written or failed (a replaced one counts as the newer's)
    Sequence written = 0;     // newest one on disk
    std::string error;        // why `tried` failed
    bool failed() const { return tried > written; }
    bool onDisk(Sequence s) const { return written >= s; }
    bool settled(Sequence s) const { return tried >= s; }
  };

  // The default write: creates the file's folder, then writeFileAtomically.
  static bool writeToDisk(const std::filesystem::path& file, const std::string& content, unsigned mode,
                          std::string* error);

  explicit BackgroundFileWriter(WriteFunction write = {});
  // Writes everything still waiting, then stops.
  ~BackgroundFileWriter();
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

  // The file's content, made on the worker thread.
  using ContentMaker = std::function<std::string()>;

  // Returns at once with the hand-over's number. The worker starts with the first.
  Sequence write(const std::filesystem::path& file, std::string content, unsigned mode);
  // The same with the content made by the worker; a replaced maker is never called.
  Sequence write(const std::filesystem::path& file, ContentMaker makeContent, unsigned mode);
  // Thread-safe.
  FileState state(const std::filesystem::path& file) const;
  // Blocks until hand-over `sequence` of `file` (0: its newest) is written or failed.
  // Where this thread may not wait (mayWaitHere) it returns the state as it is.
  FileState waitUntilWritten(const std::filesystem::path& file, Sequence sequence = 0);
  // Blocks until everything handed over so far is written or failed (not where
  // this thread may not wait).
  void drain();
  // False on the browser's main thread: a write there ends only after the page's
  // event loop has had IndexedDB's answer, which a waiting main thread never
  // lets in; the caller reads state() on a later frame instead.
  static bool mayWaitHere();

private:
  struct Job {
    ContentMaker makeContent;
    unsigned mode = 0;
    Sequence sequence = 0;
  };
  void run();

  WriteFunction write_;
  mutable std::mutex mutex_;
  std::condition_variable work_;      // the worker waits for hand-overs or the stop
  std::condition_variable finished_;  // waiters wait for a write to end
  std::deque<std::filesystem::path> order_;  // files with a waiting job, oldest first
  std::map<std::filesystem::path, Job> waiting_;
  std::map<std::filesystem::path, FileState> states_;
  Sequence next_ = 1;
  bool writing_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace wompel
