// For the benchmarks that drive the real window from inside its loop.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <QCoreApplication>
#include <QEventLoop>
#endif

#include "gui/testing/driving.h"
#include "gui/widgets.h"

namespace quillmere::bench {

// Sleeps until the window's loop has something to do (a timer of the moving
// bar, a worker's post), then does it, as the window's own loop would: no
// polling interval adds to the window's side, and no busy loop takes a core
// from the tool being waited for.
inline void wait_and_process_events() {
#ifdef _WIN32
  MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
#else
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
#endif
  gui::testing::process_events();
}

}  // namespace quillmere::bench
