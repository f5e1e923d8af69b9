// Dialogs for a benchmark's window: the file dialog answered by a function,
// boxes handed to another; nothing is shown.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gui/dialogs.h"

namespace quillmere::bench {

class AnsweringDialogs final : public gui::Dialogs {
 public:
  std::function<std::optional<std::string>(const gui::FileDialogRequest&)> file;
  std::function<void(const gui::MessageBoxRequest&)> message;

 private:
  std::optional<std::string> answer_file(gui::Window&,
                                         const gui::FileDialogRequest& request) override {
    return file ? file(request) : std::nullopt;
  }
  void answer_message(gui::Window&, const gui::MessageBoxRequest& request) override {
    if (message) message(request);
  }
};

}  // namespace quillmere::bench
