// The dialogs' entry points: a test's hook, while one is installed, answers
// instead of the backend's own dialogs and boxes (dialogs_native.h).
#include "gui/dialogs.h"

#include <atomic>

#include "gui/dialogs_native.h"

namespace quillmere::gui {

namespace testing {

namespace {
std::atomic<DialogHook*> installed{nullptr};
}

void install_dialog_hook(DialogHook* hook) {
  installed.store(hook);
}
DialogHook* dialog_hook() {
  return installed.load();
}

}  // namespace testing

// A window that has been closed asks nothing and tells nothing: a box
// without the window behind it would keep the program alive, unseen, until
// somebody answered it.
std::optional<std::string> ask_file(Window& owner, const FileDialogRequest& request) {
  if (backend::window_closed(owner)) return std::nullopt;
  if (testing::DialogHook* hook = testing::dialog_hook()) {
    return hook->file ? hook->file(request) : std::nullopt;
  }
  return backend::ask_file(owner, request);
}

void show_message(Window& owner, const MessageBoxRequest& request) {
  if (backend::window_closed(owner)) return;
  if (testing::DialogHook* hook = testing::dialog_hook()) {
    if (hook->message) hook->message(request);
    return;
  }
  backend::show_message(owner, request);
}

}  // namespace quillmere::gui
