// The kit's dialog hook for a window under test: file dialogs answered from
// a script, boxes recorded instead of shown.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs.h"

namespace quillmere::test {

// Answers the dialogs from a script and records every dialog and box, with
// the state of the window at the moment a box opened.
struct ScriptedDialogs {
  std::deque<std::optional<std::string>> answers;
  std::vector<gui::FileDialogRequest> asked;
  std::vector<gui::MessageBoxRequest> boxes;
  std::function<void()> on_box;
  gui::testing::DialogHook hook;

  ScriptedDialogs() {
    hook.file = [this](const gui::FileDialogRequest& request) {
      asked.push_back(request);
      if (answers.empty()) return std::optional<std::string>();
      auto answer = answers.front();
      answers.pop_front();
      return answer;
    };
    hook.message = [this](const gui::MessageBoxRequest& request) {
      boxes.push_back(request);
      if (on_box) on_box();
    };
    gui::testing::install_dialog_hook(&hook);
  }
  ~ScriptedDialogs() { gui::testing::install_dialog_hook(nullptr); }
};

}  // namespace quillmere::test
