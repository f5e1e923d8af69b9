// The file dialogs (the common item dialogs of Vista on) and message boxes,
// owned by the main window.
#include <shobjidl.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs_native.h"
#include "gui/win32/kit.h"
#include "platform/error.h"

namespace quillmere::gui::backend {

namespace {

// COM, apartment-threaded as the shell's dialogs want, for one dialog's
// time; a thread already in COM keeps what it has.
class ComApartment {
 public:
  // CoInitializeEx also returns S_FALSE when the thread is already in the same apartment, which
  // counts as success and so is still balanced by CoUninitialize; a thread in the other mode gets
  // RPC_E_CHANGED_MODE, a failure, and is left alone on destruction.
  ComApartment()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

// Holds one COM reference and releases it on destruction; copying is deleted, so only one holder
// can release it. put and put_void hand a COM call the slot to fill.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** put() { return &p_; }
  void** put_void() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// Owns a string the shell allocated with the COM task allocator; CoTaskMemFree on a still-null
// pointer does nothing.
class CoTaskText {
 public:
  ~CoTaskText() { CoTaskMemFree(text_); }
  PWSTR* put() { return &text_; }
  const wchar_t* get() const { return text_; }

 private:
  PWSTR text_ = nullptr;
};

// Any failed HRESULT becomes an Error naming the call; the code is printed unsigned, so E_FAIL
// shows as 2147500037.
void check(HRESULT result, const char* what) {
  if (FAILED(result)) {
    throw Error(std::string("Não foi possível abrir a janela de escolha de arquivo (") + what +
                ", código " + std::to_string(static_cast<unsigned long>(result)) + ").");
  }
}

// "*.mp3 *.wav" as the dialog wants it: "*.mp3;*.wav".
std::wstring dialog_patterns(const std::string& patterns) {
  std::wstring joined;
  std::string word;
  // Only non-empty words are joined, so runs of separators add nothing: " *.mp3;; *.wav " gives
  // "*.mp3;*.wav", and an empty string gives an empty result.
  const auto flush = [&] {
    if (word.empty()) return;
    if (!joined.empty()) joined += L';';
    joined += win32::wide(word);
    word.clear();
  };
  for (char c : patterns) {
    if (c == ' ' || c == '\t' || c == ';') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  return joined;
}

HWND owner_handle(const Window& owner) {
  return owner.native().hwnd;
}

}  // namespace

// Returns nullopt only when the person cancels; every other failure throws. The apartment is
// declared first so that it is torn down last, after every COM pointer and the path below have
// been released.
std::optional<std::string> ask_file(Window& owner, const FileDialogRequest& request) {
  ComApartment com;
  const bool save = request.kind == FileDialogRequest::Kind::save;
  // https://learn.microsoft.com/windows/win32/shell/common-file-dialog
  ComPtr<IFileDialog> dialog;
  check(save ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileSaveDialog, dialog.put_void())
             : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, dialog.put_void()),
        "CoCreateInstance");

  FILEOPENDIALOGOPTIONS options = 0;
  check(dialog->GetOptions(&options), "GetOptions");
  // FOS_FORCEFILESYSTEM keeps the choice to real files, which SIGDN_FILESYSPATH below needs;
  // FOS_NOCHANGEDIR leaves the process's current directory as it was.
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  options |= save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
  check(dialog->SetOptions(options), "SetOptions");

  if (!request.title.empty()) {
    check(dialog->SetTitle(win32::wide(request.title).c_str()), "SetTitle");
  }

  // The strings live as long as the dialog reads them.
  std::vector<std::wstring> names;
  std::vector<std::wstring> patterns;
  for (const FileFilter& filter : request.filters) {
    names.push_back(win32::wide(filter.name));
    patterns.push_back(dialog_patterns(filter.patterns));
  }
  std::vector<COMDLG_FILTERSPEC> filters;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Each spec points into names[i] and patterns[i], so neither vector may grow or change while
    // the dialog is in use.
    filters.push_back({names[i].c_str(), patterns[i].c_str()});
  }
  if (!filters.empty()) {
    check(dialog->SetFileTypes(static_cast<UINT>(filters.size()), filters.data()), "SetFileTypes");
    // The index is one-based: 1 selects the first filter.
    check(dialog->SetFileTypeIndex(1), "SetFileTypeIndex");
  }

  if (save && !request.default_extension.empty()) {
    std::string extension = request.default_extension;
    // The dialog wants the extension without its dot, so ".mp3" becomes "mp3"; front() is reached
    // only for a non-empty string.
    if (extension.front() == '.') extension.erase(0, 1);
    check(dialog->SetDefaultExtension(win32::wide(extension).c_str()), "SetDefaultExtension");
  }
  if (!request.initial_dir.empty()) {
    // A folder that no longer exists leaves the dialog where it would be.
    ComPtr<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(win32::wide(request.initial_dir).c_str(), nullptr,
                                              IID_IShellItem, folder.put_void()))) {
      dialog->SetFolder(folder.get());
    }
  }
  if (!request.initial_file.empty()) {
    check(dialog->SetFileName(win32::wide(request.initial_file).c_str()), "SetFileName");
  }

  const HRESULT shown = dialog->Show(owner_handle(owner));
  // A cancel returns before check, which would otherwise throw on it.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
  check(shown, "Show");

  ComPtr<IShellItem> chosen;
  check(dialog->GetResult(chosen.put()), "GetResult");
  CoTaskText path;
  check(chosen->GetDisplayName(SIGDN_FILESYSPATH, path.put()), "GetDisplayName");
  return win32::narrow(path.get());
}

bool window_closed(const Window& owner) {
  return owner.native().closed;
}

// Modal to the owner with only an OK button; any kind other than error gets the information icon.
void show_message(Window& owner, const MessageBoxRequest& request) {
  const UINT icon =
      request.kind == MessageBoxRequest::Kind::error ? MB_ICONERROR : MB_ICONINFORMATION;
  MessageBoxW(owner_handle(owner), win32::wide(request.text).c_str(),
              win32::wide(request.title).c_str(), MB_OK | icon);
}

}  // namespace quillmere::gui::backend
