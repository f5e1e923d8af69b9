/*
 * Development variant of is_packaged_build: always false.
 */
#include "core/run_context.h"

namespace quillmere::core {

bool is_packaged_build() {
  return false;
}

}  // namespace quillmere::core
