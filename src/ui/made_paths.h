// Folders a job has made and not yet removed. A job removes its own when it
// ends; closing the window removes what is still here once it has waited
// for the jobs, so that one held up (a download waiting on the network)
// leaves nothing behind either.
#pragma once

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/file_ops.h"

namespace quillmere::ui {

class MadePaths {
 public:
  void add(const std::filesystem::path& made) {
    std::lock_guard lock(mutex_);
    made_.push_back(made);
  }
  // Removed by the job itself.
  void forget(const std::filesystem::path& made) {
    std::lock_guard lock(mutex_);
    std::erase(made_, made);
  }
  void remove_all() noexcept {
    std::vector<std::filesystem::path> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(made_);
    }
    for (const auto& made : left) platform::remove_tree_quietly(made);
  }

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> made_;
};

}  // namespace quillmere::ui
