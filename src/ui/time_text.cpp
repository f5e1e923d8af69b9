/*
 * Formats seconds for the window by deferring wholly to tools::minutes_text.
 */
#include "ui/time_text.h"

#include "tools/text_util.h"

namespace quillmere::ui {

std::string _format_mmss(double seconds) {
  return tools::minutes_text(seconds);
}

}  // namespace quillmere::ui
