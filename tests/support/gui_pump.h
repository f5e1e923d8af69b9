// Runs a window's events until a condition holds, for tests that wait on a
// background job without running the window's own loop.
#pragma once

#include <chrono>
#include <thread>

#include "gui/testing/driving.h"
#include "gui/widgets.h"

namespace quillmere::test {

// False when the condition still fails after limit_ms (generous on purpose:
// real tools run under wine).
template <typename Pred>
bool pump_until(Pred done, int limit_ms = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    gui::testing::process_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace quillmere::test
