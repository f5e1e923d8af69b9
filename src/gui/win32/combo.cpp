// The read-only drop-down list: a CBS_DROPDOWNLIST combo box. A pick is
// reported on CBN_SELENDOK, which comes with every confirmed pick, also of
// the entry already shown, where CBN_SELCHANGE would stay silent.
// https://learn.microsoft.com/windows/win32/controls/cbn-selendok
#include <algorithm>

#include "gui/testing/driving.h"
#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

// The list drops down this many entries at most before it scrolls.
constexpr int kVisibleEntries = 20;

class ComboNative final : public Control::Native {
 public:
  ComboNative(Window::Native& owner_window, ObservableText& value, std::vector<std::string> entries,
              std::function<void()> command)
      : Native(owner_window),
        value_(value),
        entries_(std::move(entries)),
        command_(std::move(command)) {
    create(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS);
    for (const std::string& entry : entries_) {
      const std::wstring text = win32::wide(entry);
      send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    send(CB_SETMINVISIBLE, static_cast<WPARAM>(visible_entries()));
    show(value.get());
  }

  void bind() {
    key_ = value_.bind([this, token = token()](const std::string& text) {
      if (!token.expired()) show(text);
    });
  }

  Size natural_size() const override {
    const UINT dpi = window.dpi;
    int widest = 0;
    for (const std::string& entry : entries_) {
      widest =
          std::max(widest, win32::text_size(window.hwnd, window.font, win32::wide(entry)).width);
    }
    const int chrome = win32::system_metric(SM_CXVSCROLL, dpi) +
                       2 * win32::system_metric(SM_CXEDGE, dpi) + win32::scale(16, dpi);
    const int width = std::max(widest, 10 * window.metrics.average_width) + chrome;
    // The closed box sets its own height from its font.
    RECT rect{};
    if (hwnd != nullptr) GetWindowRect(hwnd, &rect);
    const int height = rect.bottom - rect.top;
    return {width, height > 0 ? height : window.metrics.line_height + win32::scale(8, dpi)};
  }

  // The height a combo box is given is that of the box with its list
  // dropped down; the box itself keeps its own.
  Rect window_rect(const Rect& given) const override {
    const auto item_height = static_cast<int>(send(CB_GETITEMHEIGHT, 0));
    const int list = visible_entries() * std::max(item_height, 1) + win32::scale(4, window.dpi);
    return {given.x, given.y, given.width, given.height + list};
  }

  void on_font_changed() override { placed = {-1, -1, -1, -1}; }

  void on_command(WORD code) override {
    if (updating_) return;
    const auto index = static_cast<int>(send(CB_GETCURSEL));
    switch (code) {
      case CBN_SELENDOK:
        report(index);
        break;
      // Windows sends CBN_SELENDOK first; a change that came without one
      // (an arrow key on the closed box, should a Windows version skip it)
      // still counts, once.
      case CBN_SELCHANGE:
        show_value();
        if (index != reported_ && send(CB_GETDROPPEDSTATE) == FALSE) report(index);
        break;
      // A list closed without a pick (Escape, a click elsewhere) may leave an
      // entry the arrow keys passed over on show: back to the value's own.
      case CBN_CLOSEUP:
        if (index != reported_) select(reported_);
        break;
      default:
        break;
    }
  }

  void user_pick(std::size_t index) {
    if (!alive() || !is_enabled() || index >= entries_.size()) return;
    select(static_cast<int>(index));
    notify_parent(WM_COMMAND, CBN_SELENDOK);
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> listed;
    const auto count = static_cast<int>(send(CB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
      const auto length = static_cast<int>(send(CB_GETLBTEXTLEN, static_cast<WPARAM>(i)));
      if (length < 0) continue;
      std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
      send(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<std::size_t>(length));
      listed.push_back(win32::narrow(text));
    }
    return listed;
  }

 private:
  int visible_entries() const {
    return std::clamp(static_cast<int>(entries_.size()), 1, kVisibleEntries);
  }

  void report(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
    reported_ = index;
    value_.set_from_widget(entries_[static_cast<std::size_t>(index)], key_);
    if (command_) run_guarded(command_);
  }

  // CB_SETCURSEL notifies nothing; the guard is for the box's own
  // notifications it may trigger on the way.
  void select(int index) {
    updating_ = true;
    send(CB_SETCURSEL, static_cast<WPARAM>(index));
    updating_ = false;
    show_value();
  }

  // A reader reads the entry the box shows as its value: wine's own view of
  // a combo box gives none.
  void show_value() {
    const auto index = static_cast<int>(send(CB_GETCURSEL));
    const bool listed = index >= 0 && static_cast<std::size_t>(index) < entries_.size();
    set_accessible_value(listed ? entries_[static_cast<std::size_t>(index)] : std::string());
  }

  // A value that is none of the entries shows an empty box.
  void show(const std::string& text) {
    const auto found = std::find(entries_.begin(), entries_.end(), text);
    reported_ = found != entries_.end() ? static_cast<int>(found - entries_.begin()) : -1;
    select(reported_);
  }

  ObservableText& value_;
  std::size_t key_ = 0;
  std::vector<std::string> entries_;
  std::function<void()> command_;
  int reported_ = -1;  // the entry of the bound value, -1 for none
  bool updating_ = false;
};

ComboNative& combo_of(const Combo& combo) {
  return static_cast<ComboNative&>(combo.native());
}

}  // namespace

Combo& Frame::add_combo(const Cell& cell, ObservableText& value, std::vector<std::string> entries,
                        std::function<void()> command) {
  auto made =
      std::make_unique<ComboNative>(native_->window, value, std::move(entries), std::move(command));
  ComboNative& native = *made;
  Combo& combo = native_->adopt<Combo>(cell, std::move(made));
  native.bind();
  return combo;
}

std::string Combo::text() const {
  return win32::narrow(win32::window_text(native().hwnd));
}

std::vector<std::string> Combo::entries() const {
  return combo_of(*this).entries();
}

bool testing::editable(const Combo& combo) {
  // Only a drop-down list has no edit field to type in.
  const HWND hwnd = combo.native().hwnd;
  if (hwnd == nullptr) return false;
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  return (style & 0x3) != CBS_DROPDOWNLIST;
}

void testing::pick(Combo& combo, std::size_t index) {
  combo_of(combo).user_pick(index);
}

}  // namespace quillmere::gui
