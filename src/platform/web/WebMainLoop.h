#pragma once
// The browser's frame loop: main may not block, so the frames run from the
// browser's animation-frame callback.
#include <functional>

namespace wompel::web {

// Calls `frame` once per animation frame until it returns false. Never
// returns to the caller: main's locals (the engine) stay alive, unwound never.
[[noreturn]] void runEveryAnimationFrame(std::function<bool()> frame);

}  // namespace wompel::web
