// The one exception type of the program: a failure that carries the text a
// user may read in an "Erro" box, and where it was raised, for the crash log.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/stack_trace.h"

namespace quillmere {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message)
      : std::runtime_error(message), trace_(platform::capture_stack_trace()) {}

  const std::string& trace() const noexcept { return trace_; }

 private:
  std::string trace_;
};

}  // namespace quillmere
