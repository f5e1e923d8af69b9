#include "ui/app.h"

#include "tools/tool_locator.h"

namespace quillmere::ui {

App::App() : ffmpeg_path(tools::find_ffmpeg()), ffprobe_path(tools::find_ffprobe()) {}

void App::run() {}

}  // namespace quillmere::ui
