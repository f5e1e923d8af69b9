// Dialogs for a window under test: file dialogs answered from a script,
// boxes recorded instead of shown. Handed to App (or used directly), they
// keep the kit's rule that a closed window is asked nothing.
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
struct ScriptedDialogs final : gui::Dialogs {
  std::deque<std::optional<std::string>> answers;
  std::vector<gui::FileDialogRequest> asked;
  std::vector<gui::MessageBoxRequest> boxes;
  std::function<void()> on_box;

 private:
  std::optional<std::string> answer_file(gui::Window&,
                                         const gui::FileDialogRequest& request) override {
    asked.push_back(request);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void answer_message(gui::Window&, const gui::MessageBoxRequest& request) override {
    boxes.push_back(request);
    if (on_box) on_box();
  }
};

}  // namespace quillmere::test
