// The main window as a screen reader on Windows reads it (NVDA, Narrator):
// each control's client object asked for through AccessibleObjectFromWindow,
// the WM_GETOBJECT every reader sends, and read for its role, name, value
// and description. Windows build only; the Linux build is read from outside
// through AT-SPI (tests/e2e/atspi_window_test.py).
#include <windows.h>

#include <gtest/gtest.h>
#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/testing/driving.h"
#include "gui/widgets.h"
#include "platform/text.h"
#include "screen_reader_win32.h"
#include "ui/app.h"

namespace quillmere::ui {
namespace {

using test::Heard;
using test::hear;

std::string text_of(HWND hwnd) {
  wchar_t text[256] = L"";
  GetWindowTextW(hwnd, text, 256);
  return platform::from_wide(text);
}

std::string class_of(HWND hwnd) {
  wchar_t name[64] = L"";
  GetClassNameW(hwnd, name, 64);
  return platform::from_wide(name);
}

struct AppAccessibilityTest : ::testing::Test {
  AppAccessibilityTest() : com(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~AppAccessibilityTest() override {
    app.reset();
    if (SUCCEEDED(com)) CoUninitialize();
  }

  // Every child window of the main one, in Z order, as a reader hears it.
  std::vector<Heard> heard_controls() const {
    HWND top = FindWindowW(L"QuillmereWindow", L"Quillmere");
    std::vector<Heard> all;
    for (HWND child = GetWindow(top, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      all.push_back(hear(child));
    }
    return all;
  }

  const Heard* find(const std::vector<Heard>& all, const std::string& name) const {
    for (const Heard& heard : all) {
      if (heard.name == name && class_of(heard.hwnd) != "Static") return &heard;
    }
    return nullptr;
  }

  HRESULT com;
  std::unique_ptr<App> app = std::make_unique<App>();
};

TEST_F(AppAccessibilityTest, EveryControlIsNamedAndTheSlidersReadAsTimes) {
  app->_set_duration(83.0);
  gui::testing::move(*app->trim_start_scale, 11.4);
  gui::testing::show(*app->root);
  gui::testing::process_events();
  const std::vector<Heard> all = heard_controls();

  // (role, name, value or nullptr, the caption just before it in Z order,
  // where a reader looks for a control's label). Buttons and check boxes
  // are named by their own text.
  struct Expected {
    long role;
    const char* name;
    const char* value;
    const char* caption;
  };
  const Expected expected[] = {
      {ROLE_SYSTEM_TEXT, "Arquivo MP3", nullptr, "Arquivo MP3:"},
      {ROLE_SYSTEM_SLIDER, "Início", "00:11", "Início:"},
      {ROLE_SYSTEM_SLIDER, "Fim", "01:23", "Fim:"},
      {ROLE_SYSTEM_GRAPHIC, "Forma de onda", nullptr, nullptr},
      {ROLE_SYSTEM_COMBOBOX, "Formato", "SvxLink (WAV PCM 16-bit, mono, 16000 Hz)", "Formato:"},
      {ROLE_SYSTEM_TEXT, "Salvar como", nullptr, "Salvar como:"},
      {ROLE_SYSTEM_PROGRESSBAR, "Progresso", "0%", nullptr},
      {ROLE_SYSTEM_PUSHBUTTON, "Procurar...", nullptr, nullptr},
      {ROLE_SYSTEM_PUSHBUTTON, "Converter", nullptr, nullptr},
      {ROLE_SYSTEM_CHECKBUTTON, "Normalizar volume (pico em -6 dBFS)", nullptr, nullptr},
  };
  for (const Expected& e : expected) {
    const Heard* heard = find(all, e.name);
    ASSERT_NE(heard, nullptr) << e.name;
    if (e.role != 0) {
      EXPECT_EQ(heard->role, e.role) << e.name;
    }
    if (e.value) {
      EXPECT_EQ(heard->value, e.value) << e.name;
    }
    if (e.caption) {
      EXPECT_EQ(text_of(GetWindow(heard->hwnd, GW_HWNDPREV)), e.caption) << e.name;
    }
  }
  EXPECT_EQ(find(all, "Forma de onda")->description, "corte de 00:11 a 01:23 de 01:23");

  // No control is left unnamed: every child window but the labels and the
  // separator (static windows) has a name.
  for (const Heard& heard : all) {
    if (class_of(heard.hwnd) == "Static") continue;
    EXPECT_FALSE(heard.name.empty()) << class_of(heard.hwnd);
  }

  // The cut's end moved from the keyboard: the reader hears the new time
  // and the strip's new description.
  gui::testing::move(*app->trim_end_scale, 71.2);
  gui::testing::process_events();
  const std::vector<Heard> moved = heard_controls();
  EXPECT_EQ(find(moved, "Fim")->value, "01:11");
  EXPECT_EQ(find(moved, "Forma de onda")->description, "corte de 00:11 a 01:11 de 01:23");
}

}  // namespace
}  // namespace quillmere::ui
