// A console program's side of the system: its arguments and its two output
// streams, all as UTF-8, and whether a stream is a terminal a person reads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::platform {

// The program's arguments without its own name, as UTF-8 (on Windows read
// from the wide command line: the narrow argv is in the ANSI code page).
std::vector<std::string> utf8_arguments(int argc, char** argv);

enum class Stream { out, err };

// True when the stream goes to a terminal (a console window on Windows),
// not to a file or a pipe.
bool is_terminal(Stream stream);

// Writes UTF-8 text as it is, unbuffered; accented letters show as such on
// a Windows console too. Returns the system's reason when the stream did
// not take all of it (a full disk, a pipe nobody reads any more): a report
// that was lost must not pass for one that was written.
std::optional<std::string> write_text(Stream stream, std::string_view utf8);

// Calls `handler` once, on a thread of its own, the first time the user
// interrupts the program (Ctrl+C, Ctrl+Break, a closed terminal or console
// window, a termination request). Installed once per process.
void on_interrupt(std::function<void()> handler);

}  // namespace quillmere::platform
