// Every tool run the window has started and that may still be going: the
// duration probe, the waveform's decode, the level measure, the preview's
// render and the conversion. Closing the window ends them all, without
// waiting for any: a tool blocked for good (on an input that never gives
// its data, such as a named pipe nobody writes to) would otherwise outlive
// the program that started it.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/process.h"

namespace quillmere::ui {

class ToolRuns {
 public:
  // A run that has just started. Once the window has closed, a run that a
  // worker starts late is ended here at once.
  void add(const std::shared_ptr<platform::ChildProcess>& run) {
    {
      std::lock_guard lock(mutex_);
      if (!closed_) {
        // A run that has ended and been let go of needs no place here.
        std::erase_if(runs_, [](const auto& held) { return held.expired(); });
        runs_.push_back(run);
        return;
      }
    }
    end(run);
  }

  // Ends every run still going and every one added from now on.
  void close() {
    std::vector<std::weak_ptr<platform::ChildProcess>> runs;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      runs.swap(runs_);
    }
    for (const auto& held : runs) {
      if (const auto run = held.lock()) end(run);
    }
  }

 private:
  static void end(const std::shared_ptr<platform::ChildProcess>& run) noexcept {
    try {
      run->terminate();  // nothing to do for a run that has ended meanwhile
    } catch (...) {
    }
  }

  std::mutex mutex_;
  bool closed_ = false;
  // Weak, so that a finished run is freed when its worker lets it go.
  std::vector<std::weak_ptr<platform::ChildProcess>> runs_;
};

}  // namespace quillmere::ui
