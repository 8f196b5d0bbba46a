/*
 * Connects file saving to the page's asynchronous storage: a worker sleeps on an atomic cell until
 * the page writes its answer there, while the main thread only starts the save.
 */
#include "platform/web/WebStorage.h"

#include <emscripten/threading.h>

#include <atomic>
#include <cstdlib>

#include "platform/web/WebBridge.h"

namespace wompel::web {

bool persistUserFiles(std::string* error) {
  if (emscripten_is_main_runtime_thread()) {
    wompel_storage_persist(nullptr);
    return true;
  }
  // The save runs on the main thread; this worker waits for its answer.
  alignas(4) std::atomic<int> flag{0};
  static_assert(sizeof(std::atomic<int>) == sizeof(int));
  int* cell = reinterpret_cast<int*>(&flag);
  wompel_storage_persist(cell);
  while (flag.load() == 0) emscripten_futex_wait(cell, 0, 1000);
  // Zero means no answer yet, so the loop ends on success (positive) or refusal (negative).
  if (flag.load() > 0) return true;
  if (error) *error = "the browser did not store it (storage full or blocked)";
  return false;
}

std::optional<std::string> storageProblem() {
  char* text = wompel_storage_problem();
  if (!text) return std::nullopt;
  std::string why(text);
  std::free(text);
  return why;
}

}  // namespace wompel::web
