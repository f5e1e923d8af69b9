/*
 * Captures up to 64 return addresses with backtrace and turns them into text with
 * backtrace_symbols, one indented line per frame, skipping this function's own frame. Any
 * exception gives an empty string.
 */
#include <execinfo.h>

#include <cstdlib>

#include "platform/stack_trace.h"

namespace quillmere::platform {

std::string capture_stack_trace() noexcept {
  try {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** names = ::backtrace_symbols(frames, count);
    if (names == nullptr) return {};
    std::string text;
    for (int i = 1; i < count; ++i) {  // frame 0 is this function
      text += "  ";
      text += names[i];
      text += '\n';
    }
    std::free(names);
    return text;
  } catch (...) {
    return {};
  }
}

}  // namespace quillmere::platform
