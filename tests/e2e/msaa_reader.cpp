/*
 * Reads another process's accessible objects through MSAA and records the WinEvents it raises,
 * each read as it arrives. read_window and walk_tree read client objects on the calling thread,
 * and walk_tree falls back to one read per child window when the object walk comes up short.
 * EventListener's constructor starts a hook thread and blocks until that thread has its queue,
 * hook and id. on_event runs on that thread: it reserves a slot in heard_, reads the object, then
 * fills in the slot and notifies. wait_for matches only filled slots, and the destructor ends the
 * thread's loop with WM_QUIT before joining.
 */
#include "msaa_reader.h"

#include <chrono>

namespace quillmere::e2e {

namespace {

// The listener of the hook thread that is running now.
thread_local EventListener* current_listener = nullptr;

}  // namespace

ReadObject read_window(HWND hwnd, bool* found) {
  IAccessible* object = client_object(hwnd);
  // The returned ReadObject carries the hwnd whether or not an object came.
  if (found != nullptr) *found = object != nullptr;
  if (object == nullptr) {
    ReadObject nothing;
    nothing.hwnd = hwnd;
    return nothing;
  }
  const ReadObject got = test::read_object(object, test::self_child(), hwnd);
  object->Release();
  return got;
}

namespace {

void walk(IAccessible* object, HWND hwnd, int depth, std::vector<ReadObject>& into) {
  into.push_back(test::read_object(object, test::self_child(), hwnd));
  // An object at depth 5 is still read, but its children are not.
  if (depth > 4) return;
  LONG count = 0;
  if (FAILED(object->get_accChildCount(&count)) || count <= 0) return;
  std::vector<VARIANT> children(static_cast<std::size_t>(count));
  LONG got = 0;
  // got may be below count; only the first got entries are read and cleared.
  if (FAILED(AccessibleChildren(object, 0, count, children.data(), &got))) return;
  for (LONG i = 0; i < got; ++i) {
    VARIANT& child = children[static_cast<std::size_t>(i)];
    if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
      // A child window: its window object, whose client area is the
      // control a reader reads.
      IOleWindow* window = nullptr;
      HWND child_hwnd = nullptr;
      if (SUCCEEDED(child.pdispVal->QueryInterface(__uuidof(IOleWindow),
                                                   reinterpret_cast<void**>(&window)))) {
        window->GetWindow(&child_hwnd);
        window->Release();
      }
      // Skipping the window itself keeps a child that reports the parent's window from walking the
      // same client object again.
      if (child_hwnd != nullptr && child_hwnd != hwnd) {
        if (IAccessible* client = client_object(child_hwnd)) {
          walk(client, child_hwnd, depth + 1, into);
          client->Release();
        }
      }
    } else if (child.vt == VT_I4) {
      // A simple element is read through its parent, with the child id as the VARIANT.
      into.push_back(test::read_object(object, child, hwnd));
    }
    // This releases the dispatch pointer of window children and clears the other variants.
    VariantClear(&child);
  }
}

}  // namespace

std::vector<ReadObject> walk_tree(HWND top) {
  std::vector<ReadObject> all;
  if (IAccessible* object = client_object(top)) {
    walk(object, top, 0, all);
    object->Release();
  }
  // Wine's client object lists fewer children than the window has; a
  // reader then goes by the child windows, reading each one's client object.
  std::size_t windows = 0;
  for (HWND child = GetWindow(top, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    ++windows;
  }
  // Example: with 14 child windows and 9 objects walked, only the top window's read is kept and 14
  // per-window reads follow. If the top gave no object, resize(1) leaves a default ReadObject
  // first.
  if (all.size() < windows + 1) {
    all.resize(1);
    for (HWND child = GetWindow(top, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      all.push_back(read_window(child));
    }
  }
  return all;
}

EventListener::EventListener(DWORD process_id) {
  // The constructor returns only once run has set ready_, so the hook exists (or has failed) and
  // thread_id_ is known.
  thread_ = std::thread([this, process_id] { run(process_id); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ready_; });
}

EventListener::~EventListener() {
  DWORD thread_id = 0;
  {
    std::lock_guard lock(mutex_);
    thread_id = thread_id_;
  }
  // A nonzero id means the thread's queue exists, so WM_QUIT is received and GetMessageW returns
  // 0. If the hook failed, run has already returned and join does not wait on a loop.
  if (thread_id != 0) PostThreadMessageW(thread_id, WM_QUIT, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void EventListener::run(DWORD process_id) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // on_event is static and gets no context; out-of-context callbacks arrive on this thread through
  // its message loop, so the thread_local pointer names the listener.
  current_listener = this;
  MSG msg;
  // The thread's queue exists before anyone posts to it.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr,
                                       &on_event, process_id, 0, WINEVENT_OUTOFCONTEXT);
  {
    std::lock_guard lock(mutex_);
    thread_id_ = GetCurrentThreadId();
    ready_ = true;
  }
  changed_.notify_all();
  // ready_ is set even when the hook fails, so the constructor never hangs; the thread then ends
  // and nothing is heard.
  if (hook != nullptr) {
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    UnhookWinEvent(hook);
  }
  current_listener = nullptr;
  // S_FALSE also counts as success and needs the matching CoUninitialize.
  if (SUCCEEDED(com)) CoUninitialize();
}

void CALLBACK EventListener::on_event(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object,
                                      LONG child, DWORD, DWORD) {
  EventListener* self = current_listener;
  if (self == nullptr || hwnd == nullptr) return;
  switch (event) {
    case EVENT_OBJECT_FOCUS:
    case EVENT_OBJECT_SELECTION:
    case EVENT_OBJECT_STATECHANGE:
    case EVENT_OBJECT_NAMECHANGE:
    case EVENT_OBJECT_DESCRIPTIONCHANGE:
    case EVENT_OBJECT_VALUECHANGE:
      break;
    default:
      return;
  }
  // Caret and cursor events are dropped even when their kind passed the switch.
  if (object == OBJID_CARET || object == OBJID_CURSOR) return;
  // The slot is taken first: reading calls into the program, and events
  // that come meanwhile are heard (in this same thread) after this one.
  std::size_t index = 0;
  {
    std::lock_guard lock(self->mutex_);
    index = self->heard_.size();
    self->heard_.push_back({event, hwnd, object, child, {}});
  }
  ReadObject got;
  IAccessible* accessible = nullptr;
  VARIANT which{};
  if (SUCCEEDED(AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object),
                                          static_cast<DWORD>(child), &accessible, &which)) &&
      accessible != nullptr) {
    got = test::read_object(accessible, which, hwnd);
    VariantClear(&which);
    accessible->Release();
  }
  {
    std::lock_guard lock(self->mutex_);
    // Complete from here on: its hwnd is set.
    self->heard_[index].read = got;
    // A failed read leaves got with a null hwnd, so the hwnd is set after the copy; until then
    // wait_for skips the slot.
    self->heard_[index].read.hwnd = hwnd;
  }
  self->changed_.notify_all();
}

std::vector<HeardEvent> EventListener::heard() const {
  std::lock_guard lock(mutex_);
  return heard_;
}

std::size_t EventListener::count() const {
  std::lock_guard lock(mutex_);
  return heard_.size();
}

long EventListener::wait_for(std::size_t from, const std::function<bool(const HeardEvent&)>& wanted,
                             int timeout_ms) const {
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (std::size_t i = from; i < heard_.size(); ++i) {
      if (heard_[i].read.hwnd != nullptr && wanted(heard_[i])) return static_cast<long>(i);
    }
    // wait_until returns with the lock held, so the last scan also sees slots filled just before
    // the deadline.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      for (std::size_t i = from; i < heard_.size(); ++i) {
        if (heard_[i].read.hwnd != nullptr && wanted(heard_[i])) return static_cast<long>(i);
      }
      return -1;
    }
  }
}

// Names the six kinds on_event keeps; any other event reads as "other".
const char* event_name(DWORD event) {
  switch (event) {
    case EVENT_OBJECT_FOCUS:
      return "focus";
    case EVENT_OBJECT_SELECTION:
      return "selection";
    case EVENT_OBJECT_STATECHANGE:
      return "state";
    case EVENT_OBJECT_NAMECHANGE:
      return "name";
    case EVENT_OBJECT_DESCRIPTIONCHANGE:
      return "description";
    case EVENT_OBJECT_VALUECHANGE:
      return "value";
    default:
      return "other";
  }
}

}  // namespace quillmere::e2e
