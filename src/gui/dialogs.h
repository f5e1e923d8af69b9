// Native file dialogs and message boxes, owned by the main window.
#pragma once

#include <functional>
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

// The chosen path as UTF-8, or nothing when the user cancelled.
std::optional<std::string> ask_file(Window& owner, const FileDialogRequest& request);

struct MessageBoxRequest {
  enum class Kind { info, error } kind = Kind::info;
  std::string title;
  std::string text;
};

// Modal to the window; returns when the user has dismissed it.
void show_message(Window& owner, const MessageBoxRequest& request);

namespace testing {
// While installed, dialogs and boxes do not open: the hook answers instead.
// Tests of the window install one; nothing else does.
struct DialogHook {
  std::function<std::optional<std::string>(const FileDialogRequest&)> file;
  std::function<void(const MessageBoxRequest&)> message;
};
void install_dialog_hook(DialogHook* hook);  // nullptr removes it
DialogHook* dialog_hook();
}  // namespace testing

}  // namespace quillmere::gui
