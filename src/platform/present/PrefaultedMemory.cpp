#include "platform/present/PrefaultedMemory.h"

#include <SDL.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wompel::prefaulted {
namespace {

// Below this SDL's allocations go straight to malloc: only whole pictures are worth it.
constexpr std::size_t kMinBytes = std::size_t(4) << 20;
// SDL asks for the pixels plus its alignment padding.
constexpr std::size_t kSlackBytes = 4096;
constexpr std::size_t kMaxWaiting = 2;

struct Block {
  void* memory;
  std::size_t bytes;
};

std::mutex& poolMutex() {
  static std::mutex m;
  return m;
}
std::deque<Block>& pool() {
  static std::deque<Block> p;
  return p;
}
std::atomic<bool> hooked{false};

// The large blocks SDL holds now, so their pages can be read now and then.
std::mutex& liveMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<void*, std::size_t>& liveBlocks() {
  static auto* blocks = new std::unordered_map<void*, std::size_t>;  // outlives SDL's frees at exit
  return *blocks;
}
void remember(void* memory, std::size_t bytes) {
  if (!memory || bytes < kMinBytes) return;
  std::lock_guard lock(liveMutex());
  liveBlocks()[memory] = bytes;
}
// The size of a block remembered until now, 0 for any other.
std::size_t forget(void* memory) {
  if (!memory) return 0;
  std::lock_guard lock(liveMutex());
  auto it = liveBlocks().find(memory);
  if (it == liveBlocks().end()) return 0;
  const std::size_t bytes = it->second;
  liveBlocks().erase(it);
  return bytes;
}

void* takeBlock(std::size_t size) {
  std::lock_guard lock(poolMutex());
  for (auto it = pool().begin(); it != pool().end(); ++it) {
    if (it->bytes >= size && it->bytes - size <= 2 * kSlackBytes) {
      void* memory = it->memory;
      pool().erase(it);
      return memory;
    }
  }
  return nullptr;
}

void* hookMalloc(std::size_t size) {
  void* memory = size >= kMinBytes ? takeBlock(size) : nullptr;
  if (!memory) memory = std::malloc(size);
  remember(memory, size);
  return memory;
}
// Reads one byte of each page of a block. The value is thrown away, so a
// texture drawn into meanwhile does no harm.
__attribute__((no_sanitize_thread)) void readEveryPage(const void* memory, std::size_t bytes) {
  const auto* bytesAt = static_cast<const volatile unsigned char*>(memory);
  unsigned char sink = 0;
  for (std::size_t at = 0; at < bytes; at += 4096) sink ^= bytesAt[at];
  (void)sink;
}

// One thread for SDL's large blocks, never destroyed (SDL may free memory
// while the program exits):
// - Returning a picture's pages to the system took 10 ms for the level map's
//   31 MB, on the frame that dropped it; this thread does that instead.
// - A picture kept but not drawn for a race (the map's) sometimes came back
//   as slow as memory swapped out: its first frames took 30-77 ms instead of
//   5, all of it in reading its pages, none of it in this system's page
//   faults (a shared machine's host reclaiming idle guest memory). Reading one
//   byte a page every second (0.2-1 ms for the map's 31 MB) keeps its pages as
//   used as those of the pictures drawn every frame. Only this thread frees a
//   large block, so a block is alive while it is read.
class LargeBlockThread {
public:
  static LargeBlockThread& instance() {
    static auto* thread = new LargeBlockThread;
    return *thread;
  }
  void free(void* memory) {
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(memory);
    }
    ready_.notify_one();
  }
  std::size_t freed() const { return freed_.load(); }
  std::size_t rounds() const { return rounds_.load(); }

private:
  static constexpr auto kReadEvery = std::chrono::seconds(1);

  LargeBlockThread() { std::thread([this] { run(); }).detach(); }
  void run() {
    std::vector<void*> batch;
    std::vector<std::pair<void*, std::size_t>> live;
    auto nextRead = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        ready_.wait_until(lock, nextRead, [this] { return !waiting_.empty(); });
        batch.swap(waiting_);
      }
      if (std::chrono::steady_clock::now() >= nextRead) {
        {
          std::lock_guard lock(liveMutex());
          live.assign(liveBlocks().begin(), liveBlocks().end());
        }
        for (const auto& [memory, bytes] : live) readEveryPage(memory, bytes);
        ++rounds_;
        nextRead = std::chrono::steady_clock::now() + kReadEvery;
      }
      for (void* memory : batch) std::free(memory);
      freed_ += batch.size();
      batch.clear();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<void*> waiting_;
  std::atomic<std::size_t> freed_{0};
  std::atomic<std::size_t> rounds_{0};
};

void* hookCalloc(std::size_t count, std::size_t size) {
  void* memory = std::calloc(count, size);
  if (memory) remember(memory, count * size);  // calloc checked the product
  return memory;
}
// glibc tells a block's size, so a small one is known without the lock, and a
// large one SDL took before install() is given back late too.
#if defined(__GLIBC__)
constexpr bool kSizeKnown = true;
bool mayBeRemembered(void* memory) { return memory && malloc_usable_size(memory) >= kMinBytes; }
#else
constexpr bool kSizeKnown = false;
bool mayBeRemembered(void* memory) { return memory != nullptr; }
#endif

void* hookRealloc(void* memory, std::size_t size) {
  const std::size_t oldBytes = mayBeRemembered(memory) ? forget(memory) : 0;
  if (oldBytes == 0) {
    void* moved = std::realloc(memory, size);
    remember(moved, size);
    return moved;
  }
  // A remembered block may be being read: it moves, and the old one goes to the thread.
  void* moved = std::malloc(size);
  if (!moved) {
    remember(memory, oldBytes);
    return nullptr;
  }
  std::memcpy(moved, memory, std::min(oldBytes, size));
  remember(moved, size);
  LargeBlockThread::instance().free(memory);
  return moved;
}
void hookFree(void* memory) {
  if (!mayBeRemembered(memory)) return std::free(memory);
  if (forget(memory) == 0 && !kSizeKnown) return std::free(memory);
  LargeBlockThread::instance().free(memory);
}

}  // namespace

void install() {
#ifdef __EMSCRIPTEN__
  // The browser's memory is one array that is resident from the start: nothing to touch ahead.
  return;
#endif
  if (hooked.exchange(true)) return;
  if (SDL_SetMemoryFunctions(hookMalloc, hookCalloc, hookRealloc, hookFree) != 0) {
    hooked = false;
    return;
  }
  LargeBlockThread::instance();  // reads the pages from now on, not from the first free
}

bool installed() { return hooked; }

void prepare(std::size_t bytes) {
  if (!hooked || bytes < kMinBytes) return;
  const std::size_t size = bytes + kSlackBytes;
  auto* memory = static_cast<unsigned char*>(std::malloc(size));
  if (!memory) return;
  // One write a page makes it resident; SDL clears it anyway.
  for (std::size_t at = 0; at < size; at += 4096) memory[at] = 0;
  std::lock_guard lock(poolMutex());
  pool().push_back({memory, size});
  while (pool().size() > kMaxWaiting) {
    std::free(pool().front().memory);
    pool().pop_front();
  }
}

std::size_t softwareTextureBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return std::size_t(width) * 4 * std::size_t(height);
}

void releaseWaiting() {
  std::lock_guard lock(poolMutex());
  for (const Block& b : pool()) LargeBlockThread::instance().free(b.memory);  // called on a scene change's frame
  pool().clear();
}

std::size_t waiting() {
  std::lock_guard lock(poolMutex());
  return pool().size();
}

std::size_t lateFrees() { return LargeBlockThread::instance().freed(); }

std::size_t largeBlocks() {
  std::lock_guard lock(liveMutex());
  return liveBlocks().size();
}

std::size_t readRounds() { return LargeBlockThread::instance().rounds(); }

}  // namespace wompel::prefaulted
