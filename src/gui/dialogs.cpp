// The dialogs' entry points: whoever answers, a closed window is asked
// nothing; in the program the backend's own dialogs and boxes answer
// (dialogs_native.h).
#include "gui/dialogs.h"

#include "gui/dialogs_native.h"

namespace quillmere::gui {

namespace {

class SystemDialogs final : public Dialogs {
 private:
  std::optional<std::string> answer_file(Window& owner, const FileDialogRequest& request) override {
    return backend::ask_file(owner, request);
  }
  void answer_message(Window& owner, const MessageBoxRequest& request) override {
    backend::show_message(owner, request);
  }
};

}  // namespace

std::optional<std::string> Dialogs::ask_file(Window& owner, const FileDialogRequest& request) {
  if (backend::window_closed(owner)) return std::nullopt;
  return answer_file(owner, request);
}

void Dialogs::show_message(Window& owner, const MessageBoxRequest& request) {
  if (backend::window_closed(owner)) return;
  answer_message(owner, request);
}

Dialogs& system_dialogs() {
  static SystemDialogs dialogs;
  return dialogs;
}

}  // namespace quillmere::gui
