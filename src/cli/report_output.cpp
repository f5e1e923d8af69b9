/*
 * Writes a report to standard output and turns a write the stream did not fully take into a thrown
 * error.
 */
#include "cli/report_output.h"

#include "platform/console.h"
#include "platform/error.h"

namespace quillmere::cli {

void write_report(std::string_view text) {
  if (const auto failure = platform::write_text(platform::Stream::out, text)) {
    throw Error("não foi possível escrever na saída padrão: " + *failure);
  }
}

}  // namespace quillmere::cli
