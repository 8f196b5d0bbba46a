#include "platform/web/WebMainLoop.h"

#include <emscripten.h>

#include <cstdlib>
#include <utility>

namespace wompel::web {

namespace {
void step(void* arg) {
  auto* frame = static_cast<std::function<bool()>*>(arg);
  if (!(*frame)()) emscripten_cancel_main_loop();
}
}  // namespace

void runEveryAnimationFrame(std::function<bool()> frame) {
  // 0 fps: requestAnimationFrame; simulate_infinite_loop: main stops here, its stack kept.
  emscripten_set_main_loop_arg(step, new std::function<bool()>(std::move(frame)), 0, 1);
  std::abort();  // not reached
}

}  // namespace wompel::web
