// Native file dialogs and message boxes, owned by the main window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmere::gui {

class Window;

struct FileFilter {
  std::string name;      // "Arquivos de áudio"
  std::string patterns;  // "*.mp3 *.wav", blank-separated
};

struct FileDialogRequest {
  enum class Kind { open, save } kind = Kind::open;
  std::string title;
  std::vector<FileFilter> filters;
  std::string initial_dir;   // used only when not empty
  std::string initial_file;  // used only when not empty
  // Save: added to a name typed without one (".wav"); the dialog asks
  // before replacing an existing file.
  std::string default_extension;
};

struct MessageBoxRequest {
  enum class Kind { info, error } kind = Kind::info;
  std::string title;
  std::string text;
};

// Who answers the window's file dialogs and shows its boxes: in the program,
// the backend's own (system_dialogs()). Whoever answers, a window that has
// been closed asks nothing and tells nothing: a box without the window
// behind it would keep the program alive, unseen, until somebody answered
// it.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The chosen path as UTF-8, or nothing when the user cancelled.
  std::optional<std::string> ask_file(Window& owner, const FileDialogRequest& request);
  // Modal to the window; returns when the user has dismissed it.
  void show_message(Window& owner, const MessageBoxRequest& request);

 protected:
  Dialogs() = default;
  Dialogs(const Dialogs&) = default;
  Dialogs& operator=(const Dialogs&) = default;

 private:
  // Asked only for a window that is still open.
  virtual std::optional<std::string> answer_file(Window& owner,
                                                 const FileDialogRequest& request) = 0;
  virtual void answer_message(Window& owner, const MessageBoxRequest& request) = 0;
};

// The backend's own file dialog and message box, modal to the window.
Dialogs& system_dialogs();

}  // namespace quillmere::gui
