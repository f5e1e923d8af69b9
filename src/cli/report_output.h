// The console program's reports on standard output. A report that the
// stream does not take (a full disk, a pipe nobody reads any more) fails
// the run: a lost summary must not pass for a written one.
#pragma once

#include <string_view>

namespace quillmere::cli {

// Writes `text` to standard output. Throws quillmere::Error, with the
// system's reason, when not all of it was written.
void write_report(std::string_view text);

}  // namespace quillmere::cli
