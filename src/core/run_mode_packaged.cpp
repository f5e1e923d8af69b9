/*
 * Packaged variant of is_packaged_build: always true.
 */
#include "core/run_context.h"

namespace quillmere::core {

bool is_packaged_build() {
  return true;
}

}  // namespace quillmere::core
