// Every tool run a program has started and that may still be going: in the
// window the duration probe, the waveform's decode, the level measure, the
// preview's render and the conversion; in the console program each
// conversion. Closing the window, or an interrupt of the console program,
// ends them all without waiting for any: a tool blocked for good (on an
// input that never gives its data, such as a named pipe nobody writes to)
// would otherwise outlive the program that started it.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/process.h"

namespace quillmere::tools {

class ToolRuns {
 public:
  // A run that has just started. Once closed, a run that a worker starts
  // late is ended here at once, and the answer is false.
  bool add(const std::shared_ptr<platform::ChildProcess>& run);

  // Ends every run still going and every one added from now on.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  bool closed_ = false;
  // Weak, so that a finished run is freed when its worker lets it go.
  std::vector<std::weak_ptr<platform::ChildProcess>> runs_;
};

}  // namespace quillmere::tools
