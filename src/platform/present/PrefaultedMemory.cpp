#include "platform/present/PrefaultedMemory.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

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
void* hookCalloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }
void* hookRealloc(void* memory, std::size_t size) { return std::realloc(memory, size); }
void hookFree(void* memory) { std::free(memory); }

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
  for (const Block& b : pool()) std::free(b.memory);
  pool().clear();
}

std::size_t waiting() {
  std::lock_guard lock(poolMutex());
  return pool().size();
}

}  // namespace wompel::prefaulted
