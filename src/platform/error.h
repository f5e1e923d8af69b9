// The one exception type of the program: a failure that carries the text a
// user may read in an "Erro" box.
#pragma once

#include <stdexcept>
#include <string>

namespace quillmere {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quillmere
