// The program's last-resort handler around building and running the window.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "core/run_context.h"

namespace quillmere::app {

using core::RunContext;

inline constexpr const char* kCrashLogName = "erro_inicializacao.txt";

// The crash log's text: the failure's type, its message and, where the
// failure carries one, the stack trace of where it was raised.
std::string _crash_report(std::exception_ptr failure);

// The crash box's text, naming the crash log.
std::string _crash_box_text(const std::string& crash_log_path);

using ErrorBox = std::function<void(const std::string& title, const std::string& message)>;

// Runs construct_and_run (which builds the App and runs its event loop).
// Returns 0 when it returns. When it fails: writes the crash log into the
// log directory (replacing it; a write failure is ignored), shows the crash
// box naming it, and returns 1. When not even the log directory can be had,
// returns 1 at once.
int main(const std::function<void()>& construct_and_run, const RunContext& context,
         const ErrorBox& show_error);

}  // namespace quillmere::app
