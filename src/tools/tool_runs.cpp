#include "tools/tool_runs.h"

#include <algorithm>

namespace quillmere::tools {

namespace {

void end(const std::shared_ptr<platform::ChildProcess>& run) noexcept {
  try {
    run->terminate();  // nothing to do for a run that has ended meanwhile
  } catch (...) {
  }
}

}  // namespace

bool ToolRuns::add(const std::shared_ptr<platform::ChildProcess>& run) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      // A run that has ended and been let go of needs no place here.
      std::erase_if(runs_, [](const auto& held) { return held.expired(); });
      runs_.push_back(run);
      return true;
    }
  }
  end(run);
  return false;
}

void ToolRuns::close() {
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

bool ToolRuns::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace quillmere::tools
