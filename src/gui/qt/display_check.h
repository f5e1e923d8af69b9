// Whether Qt would fail to reach a display. Qt's xcb and wayland platform
// plugins end the process (qFatal) when they find no display, which no
// handler of ours could report; so the kit asks first and throws instead.
#pragma once

#include <string>

namespace quillmere::gui {

// `platform` is QT_QPA_PLATFORM as set ("" when unset): a ';'-separated list
// of plugins tried in turn, each optionally followed by ":options". `display`
// and `wayland_display` are DISPLAY and WAYLAND_DISPLAY ("" when unset).
bool display_missing(const std::string& platform, const std::string& display,
                     const std::string& wayland_display);

}  // namespace quillmere::gui
