#include "gui/qt/display_check.h"

#include <string_view>

namespace quillmere::gui {

namespace {

// The plugins that need a window system; every other one (offscreen,
// minimal, vnc, eglfs, linuxfb...) draws without one.
bool needs_window_system(std::string_view plugin) {
  return plugin == "xcb" || plugin.starts_with("wayland");
}

}  // namespace

bool display_missing(const std::string& platform, const std::string& display,
                     const std::string& wayland_display) {
  if (!display.empty() || !wayland_display.empty()) return false;
  // Unset: Qt picks xcb or wayland on Linux.
  // https://doc.qt.io/qt-6/qguiapplication.html#platform-plugin
  if (platform.empty()) return true;
  std::string_view rest = platform;
  while (true) {
    const auto end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    entry = entry.substr(0, entry.find(':'));
    // One plugin that needs no display is enough: Qt falls back to it.
    if (!entry.empty() && !needs_window_system(entry)) return false;
    if (end == std::string_view::npos) return true;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace quillmere::gui
