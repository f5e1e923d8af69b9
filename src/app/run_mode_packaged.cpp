/*
 * Reports a packaged build: is_packaged_build always answers true.
 */
#include "app/run_context.h"

namespace quillmere::app {

bool is_packaged_build() { return true; }

}  // namespace quillmere::app
