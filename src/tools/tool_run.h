// A tool's run handed out as soon as it has started, so that another thread
// can end it while the thread that started it waits for it.
#pragma once

#include <functional>
#include <memory>

#include "platform/process.h"

namespace quillmere::tools {

using OnStart = std::function<void(const std::shared_ptr<platform::ChildProcess>&)>;

}  // namespace quillmere::tools
