// A stack trace of the calling thread as text, one frame a line, for the
// crash log. Best effort: empty where the platform offers none.
#pragma once

#include <string>

namespace quillmere::platform {

std::string capture_stack_trace() noexcept;

}  // namespace quillmere::platform
