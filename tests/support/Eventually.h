#pragma once
// Waiting for what another thread or process does: the condition is polled
// until it holds or the time limit has passed. On a slow machine the wait then
// fails with the condition still false, where a fixed sleep would go on as if
// the thing had happened.
#include <chrono>
#include <thread>

namespace wompel::test {

template <class Condition>
bool eventually(Condition&& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace wompel::test
