// The main window. For now it only locates the tools; the window itself
// comes with the widget kit.
#pragma once

#include <filesystem>
#include <optional>

namespace quillmere::ui {

class App {
 public:
  App();
  // Runs the event loop until the window is closed.
  void run();

  std::optional<std::filesystem::path> ffmpeg_path;
  std::optional<std::filesystem::path> ffprobe_path;
};

}  // namespace quillmere::ui
