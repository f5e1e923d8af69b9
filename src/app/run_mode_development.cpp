/*
 * Reports a development build: is_packaged_build always answers false.
 */
#include "app/run_context.h"

namespace quillmere::app {

bool is_packaged_build() { return false; }

}  // namespace quillmere::app
