#include "platform/present/PrefaultedMemory.h"

#include <SDL.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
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
  if (size >= kMinBytes)
    if (void* block = takeBlock(size)) return block;
  return std::malloc(size);
}
// Returning a picture's pages to the system took 10 ms for the level map's
// 31 MB, on the frame that dropped it; a thread of its own does that instead.
// Never destroyed: SDL may free memory while the program exits.
class LateFreer {
public:
  static LateFreer& instance() {
    static auto* freer = new LateFreer;
    return *freer;
  }
  void free(void* memory) {
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(memory);
    }
    ready_.notify_one();
  }
  std::size_t freed() const { return freed_.load(); }

private:
  LateFreer() { std::thread([this] { run(); }).detach(); }
  void run() {
    std::vector<void*> batch;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !waiting_.empty(); });
        batch.swap(waiting_);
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
};

void* hookCalloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }
void* hookRealloc(void* memory, std::size_t size) { return std::realloc(memory, size); }
bool largeBlock(void* memory) {
#if defined(__GLIBC__)
  return memory && malloc_usable_size(memory) >= kMinBytes;
#else
  (void)memory;
  return false;
#endif
}
void hookFree(void* memory) {
  if (largeBlock(memory)) LateFreer::instance().free(memory);
  else std::free(memory);
}

}  // namespace

void install() {
  if (hooked.exchange(true)) return;
  if (SDL_SetMemoryFunctions(hookMalloc, hookCalloc, hookRealloc, hookFree) != 0) hooked = false;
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
  for (const Block& b : pool()) LateFreer::instance().free(b.memory);  // called on a scene change's frame
  pool().clear();
}

std::size_t waiting() {
  std::lock_guard lock(poolMutex());
  return pool().size();
}

std::size_t lateFrees() { return LateFreer::instance().freed(); }

}  // namespace wompel::prefaulted
