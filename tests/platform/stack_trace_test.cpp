// The stack trace the crash log carries: the frames of the calling thread,
// each named by the module it lies in, and nothing past the thread's first
// frame.
#include "platform/stack_trace.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/paths.h"

namespace quillmere::platform {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The module a frame names: what comes before its offset or address.
std::string module_of(const std::string& frame) {
  const std::size_t start = frame.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return frame.substr(start, frame.find_first_of("+([", start) - start);
}

// The first offset a frame gives ("+0x1a2b"), if any.
std::optional<unsigned long long> offset_of(const std::string& frame) {
  const std::size_t at = frame.find("+0x");
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(frame.substr(at + 3), nullptr, 16);
}

// Larger than any module: an offset beyond it lies outside the module named.
constexpr unsigned long long kModuleSizeBound = 1ull << 30;

TEST(StackTrace, EveryFrameLiesInAModuleAndTheFirstIsTheCaller) {
  const std::string program =
      path_to_utf8(path_from_utf8(executable_path()).filename().replace_extension());
  std::string on_main_thread = capture_stack_trace();
  std::string on_own_thread;
  std::thread([&] { on_own_thread = capture_stack_trace(); }).join();
  for (const std::string* trace : {&on_main_thread, &on_own_thread}) {
    SCOPED_TRACE(*trace);
    const std::vector<std::string> frames = lines_of(*trace);
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(module_of(frames.front()).find(program), std::string::npos);
    for (const std::string& frame : frames) {
      const std::string module = module_of(frame);
      EXPECT_FALSE(module.empty() || module == "?") << "a frame outside any module: " << frame;
      EXPECT_LT(offset_of(frame).value_or(0), kModuleSizeBound)
          << "a frame outside the module it names: " << frame;
    }
  }
}

}  // namespace
}  // namespace quillmere::platform
