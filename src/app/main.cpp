/*
 * Turns any failure that escapes building and running the window into a crash log and an error
 * box. main catches everything, _crash_report rethrows the stored exception to read its type,
 * message and, for an Error, its trace, with_platform_line_ends converts the report before it is
 * written, and _crash_box_text names the log's path in the box. Each of the three steps is guarded
 * on its own, so a failing write still leaves the box.
 */
#include "app/main.h"

#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <typeinfo>

#include "app/startup.h"
#include "core/directories.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace quillmere::app {

using core::_log_dir;

namespace {

// The unique_ptr frees the buffer that __cxa_demangle allocates; a nonzero status or a null result
// falls back to the raw name from type.name().
std::string demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Each '\n' becomes kLineEnd and every other character is copied: where kLineEnd is "\r\n", "a\nb"
// becomes "a\r\nb". The file is opened in binary mode, so the stream adds no translation of its
// own.
std::string with_platform_line_ends(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += kLineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Rethrowing is the only way to inspect an exception_ptr. Error is caught before std::exception so
// its trace is kept. A null failure rethrows nothing and leaves "unknown exception" with an empty
// message. A thrown non-class value, such as an int, still gets its type name from
// __cxa_current_exception_type.
std::string _crash_report(std::exception_ptr failure) {
  std::string type = "unknown exception";
  std::string message;
  std::string trace;
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const Error& e) {
    type = demangled(typeid(e));
    message = e.what();
    trace = e.trace();
  } catch (const std::exception& e) {
    type = demangled(typeid(e));
    message = e.what();
  } catch (...) {
    if (const std::type_info* t = abi::__cxa_current_exception_type()) type = demangled(*t);
  }
  // The trace comes first and the type and message line last, so the report ends on the failure
  // itself.
  std::string text = "Stack trace (most recent call first):\n";
  text += trace.empty() ? "  (not available for this kind of failure)\n" : trace;
  text += type + ": " + message + "\n";
  return text;
}

std::string _crash_box_text(const std::string& crash_log_path) {
  return "O aplicativo fechou por um erro.\nLog:\n" + crash_log_path;
}

int main(const std::function<void()>& construct_and_run, const RunContext& context,
         const ErrorBox& show_error) {
  try {
    construct_and_run();
    return 0;
  } catch (...) {
    // Captured before the nested try blocks, because inside their catch handlers the current
    // exception would be the inner one.
    const std::exception_ptr failure = std::current_exception();
    std::filesystem::path log_path;
    try {
      // _log_dir may throw; with no path there is neither a file to write nor a path to show.
      log_path = _log_dir(context) / kCrashLogName;
    } catch (...) {
      return 1;  // no folder to write to and nothing to name in a box
    }
    try {
      std::ofstream file(log_path, std::ios::binary | std::ios::trunc);
      const std::string report = with_platform_line_ends(_crash_report(failure));
      file.write(report.data(), static_cast<std::streamsize>(report.size()));
    } catch (...) {
      // The box below still tells the user where the log would be.
    }
    try {
      show_error("Erro", _crash_box_text(platform::path_to_utf8(log_path)));
    } catch (...) {
    }
    return 1;
  }
}

}  // namespace quillmere::app
