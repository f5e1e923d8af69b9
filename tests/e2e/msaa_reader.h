// A screen reader's view of another process's window, as NVDA or Narrator
// get it through MSAA: the objects AccessibleObjectFromWindow hands over
// (a WM_GETOBJECT to the window, the object marshalled across the process
// boundary), and the events the program raises, heard through an
// out-of-context WinEvent hook on a thread of its own, each read for its
// name and value when it arrives, as a reader speaks it. Windows build only.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen_reader_win32.h"

namespace quillmere::e2e {

// One object as a reader reads it.
using ReadObject = test::Heard;

// The client object of a window of any process, read; `found` false when
// the window gave none.
ReadObject read_window(HWND hwnd, bool* found = nullptr);

// The main window's client object and every object under it, depth first,
// reached through the objects' own children (AccessibleChildren), each
// child window read through its client object.
std::vector<ReadObject> walk_tree(HWND top);

// The object of a window's client area, for acting on it (a reader's
// "default action").
using test::client_object;

struct HeardEvent {
  DWORD event = 0;
  HWND hwnd = nullptr;
  LONG object = 0;
  LONG child = 0;
  ReadObject read;  // what the object said when the event came
};

// Hears the events of one process from the moment it is made.
class EventListener {
 public:
  explicit EventListener(DWORD process_id);
  ~EventListener();
  EventListener(const EventListener&) = delete;
  EventListener& operator=(const EventListener&) = delete;

  // Everything heard so far, in order.
  std::vector<HeardEvent> heard() const;
  std::size_t count() const;
  // Waits until an event from `from` on (an index into heard()) matches;
  // returns its index, or -1 when none came within timeout_ms.
  long wait_for(std::size_t from, const std::function<bool(const HeardEvent&)>& wanted,
                int timeout_ms) const;

 private:
  static void CALLBACK on_event(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object, LONG child,
                                DWORD thread, DWORD time);
  void run(DWORD process_id);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<HeardEvent> heard_;
  bool ready_ = false;
  DWORD thread_id_ = 0;
  std::thread thread_;
};

const char* event_name(DWORD event);

}  // namespace quillmere::e2e
