// The window as a screen reader on Windows hears it, from another process:
// the program runs as its own process, this one reads its objects through
// MSAA and hears its events through an out-of-context WinEvent hook, each
// read for its name and value as it arrives (msaa_reader.h). Keys reach the
// control with the focus as posted key messages, which the program's loop
// takes as it takes typed ones (Tab through its dialog navigation).
//
// One program serves the suite, the cases in order, as one sitting: the
// tree of a fresh window, an MP3 chosen, the cut moved with the keys, the
// format changed, the options ticked by the reader and a conversion, the
// preview.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "e2e_support.h"
#include "msaa_reader.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "wav_reader.h"
#include "win_driver.h"

namespace fs = std::filesystem;

namespace quillmere::e2e {
namespace {

constexpr int kEventWaitMs = 20000;
constexpr int kSliderPositions = 10000;
constexpr const char* kNoDuration = "Duração: -";
constexpr const char* kNormalize = "Normalizar volume (pico em -6 dBFS)";
constexpr const char* kTrimSilence = "Cortar silêncio do início e do fim";

std::string mmss(double seconds) {
  const auto whole = static_cast<int>(seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
  return text;
}

// A sound ffmpeg makes from an expression of t, as an MP3.
void make_sound(const std::string& path, const std::string& expression, double seconds) {
  std::ostringstream source;
  source.imbue(std::locale::classic());
  source << "aevalsrc=exprs='" << expression << "':s=44100:d=" << seconds;
  for (int attempt = 1;; ++attempt) {
    const auto result =
        platform::run_hidden({test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error",
                              "-f", "lavfi", "-i", source.str(), "-b:a", "128k", path});
    if (result.exit_code == 0 || attempt == 3) {
      ASSERT_EQ(result.exit_code, 0) << result.err;
      return;
    }
  }
}

std::string describe(const HeardEvent& e) {
  return std::string(event_name(e.event)) + " " + test::class_name(e.hwnd) + " name=\"" +
         e.read.name + "\" value=\"" + e.read.value + "\" description=\"" + e.read.description +
         "\"";
}

class ReaderSitting : public ::testing::Test {
 protected:
  struct Shared {
    test::TempDir media{"Gravações da Repetidora"};
    std::unique_ptr<Program> program;
    std::unique_ptr<EventListener> ears;
    MainWindow window;
    std::string long_mp3, quiet_mp3;
    double long_seconds = 0;
    std::string chosen;  // the input the window has now
    HRESULT com = E_FAIL;
  };
  static inline Shared* shared = nullptr;

  static void SetUpTestSuite() {
    shared = new Shared;
    // Objects of another process come through COM, as to any reader.
    shared->com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (test::test_ffmpeg_path().empty()) return;
    // 83 s, so that one key step (1 %) is 0.83 s: the first step keeps the
    // time at "00:00".
    shared->long_mp3 = shared->media.file("Vinheta da Estação.mp3");
    make_sound(shared->long_mp3, "0.5*sin(2*PI*440*t)", 83);
    shared->long_seconds = probed_seconds(shared->long_mp3);
    // A quiet tone (-20 dBFS) with 2 s of silence before and after it.
    shared->quiet_mp3 = shared->media.file("Aviso baixo.mp3");
    make_sound(shared->quiet_mp3, "if(between(t,2,5),0.1*sin(2*PI*440*t),0)", 7);
    const fs::path tools = platform::path_from_utf8(test::test_ffmpeg_path()).parent_path();
    // The program built beside this test, or another build of it named in
    // QM_MSAA_PROGRAM.
    const char* other = std::getenv("QM_MSAA_PROGRAM");
    shared->program = std::make_unique<Program>(
        platform::path_from_utf8(other != nullptr && *other != '\0' ? other : QM_MSAA_PROGRAM),
        std::map<std::string, std::optional<std::string>>{{"PATH", utf8(tools)}});
  }

  static void TearDownTestSuite() {
    if (shared->program) {
      if (shared->window.window != nullptr) PostMessageW(shared->window.window, WM_CLOSE, 0, 0);
      shared->program->wait_exit(kWindowWaitMs);
    }
    shared->ears.reset();
    if (SUCCEEDED(shared->com)) CoUninitialize();
    delete shared;
    shared = nullptr;
  }

  void SetUp() override {
    if (test::test_ffmpeg_path().empty() || test::test_ffprobe_path().empty()) {
      GTEST_SKIP() << "QM_TEST_TOOLS_DIR names no Windows ffmpeg.exe and ffprobe.exe";
    }
    ASSERT_TRUE(shared->program && shared->program->running()) << "the program is not running";
    if (shared->window.window == nullptr) {
      ASSERT_TRUE(shared->window.attach(shared->program->pid()));
      shared->ears = std::make_unique<EventListener>(shared->program->pid());
    }
  }

  void TearDown() override {
    while (take_box(pid(), 0)) {
    }
  }

  static DWORD pid() { return shared->program->pid(); }
  static const MainWindow& w() { return shared->window; }
  static EventListener& ears() { return *shared->ears; }

  // The control that has the keyboard focus in the program, now.
  static HWND focus() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(w().window, nullptr);
    if (GetGUIThreadInfo(thread, &info) == FALSE) return nullptr;
    return info.hwndFocus;
  }

  // The window brought to the front, as a person does with a click on it,
  // when another program's window has come over it (a window test running
  // at the same time): keys go to the window in front.
  static HWND focus_in_front() {
    HWND target = focus();
    for (int waited = 0; target == nullptr && waited < kEventWaitMs; waited += 50) {
      SetForegroundWindow(w().window);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      target = focus();
    }
    return target;
  }

  // A key pressed and let go, sent where the program's focus is.
  static void press(WORD key) {
    HWND target = focus_in_front();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    const bool extended = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN ||
                          key == VK_HOME || key == VK_END || key == VK_PRIOR || key == VK_NEXT;
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (extended ? (1 << 24) : 0);
    const LPARAM up = down | (static_cast<LPARAM>(1) << 30) | (static_cast<LPARAM>(1) << 31);
    PostMessageW(target, WM_KEYDOWN, key, down);
    PostMessageW(target, WM_KEYUP, key, up);
  }

  // Tab until the focus stands on `control`, as a person would; each stop
  // is heard as a focus event, read for its name.
  static void tab_to(HWND control) {
    for (int i = 0; i < 20 && focus_in_front() != control; ++i) {
      const std::size_t mark = ears().count();
      ASSERT_NO_FATAL_FAILURE(press(VK_TAB));
      ASSERT_GE(ears().wait_for(
                    mark, [](const HeardEvent& e) { return e.event == EVENT_OBJECT_FOCUS; },
                    kEventWaitMs),
                0)
          << "Tab moved the focus without a focus event";
    }
    ASSERT_EQ(focus(), control) << "Tab never reached " << test::window_text(control);
  }

  // The first event of `kind` from `control` from `mark` on.
  static std::optional<HeardEvent> first_event(std::size_t mark, DWORD kind, HWND control,
                                               int timeout_ms = kEventWaitMs) {
    const long at = ears().wait_for(
        mark, [&](const HeardEvent& e) { return e.event == kind && e.hwnd == control; },
        timeout_ms);
    if (at < 0) return std::nullopt;
    return ears().heard()[static_cast<std::size_t>(at)];
  }

  // Waits for an event of `kind` from `control` whose reading passes.
  static std::optional<HeardEvent> event_where(std::size_t mark, DWORD kind, HWND control,
                                               const std::function<bool(const ReadObject&)>& ok) {
    const long at = ears().wait_for(
        mark,
        [&](const HeardEvent& e) { return e.event == kind && e.hwnd == control && ok(e.read); },
        kEventWaitMs);
    if (at < 0) {
      for (std::size_t i = mark; i < ears().count(); ++i) {
        std::cout << "[ heard ] " << describe(ears().heard()[i]) << "\n";
      }
      return std::nullopt;
    }
    return ears().heard()[static_cast<std::size_t>(at)];
  }

  static int slider_position(HWND slider) {
    DWORD_PTR position = 0;
    SendMessageTimeoutW(slider, TBM_GETPOS, 0, 0, SMTO_NORMAL, 10000, &position);
    return static_cast<int>(position);
  }

  static HWND button_named(const std::string& text) {
    for (HWND child : test::child_windows(w().window)) {
      if (test::class_name(child) == "Button" && test::window_text(child) == text) return child;
    }
    return nullptr;
  }

  // Picks `mp3` with "Procurar..." and waits for its length, unless the
  // window has it already: each case also runs alone.
  static void use_input(const std::string& mp3) {
    if (shared->chosen == mp3) return;
    ASSERT_NO_FATAL_FAILURE(choose_in_dialog(pid(), w().browse, "Selecione um arquivo MP3", mp3));
    const std::string length = "Duração: " + mmss(probed_seconds(mp3));
    ASSERT_EQ(wait_for_text(w().duration, length), length);
    shared->chosen = mp3;
  }

  static HWND waveform() {
    for (HWND child : test::child_windows(w().window)) {
      if (test::class_name(child) == "QuillmereWaveform") return child;
    }
    return nullptr;
  }

  static std::string output_path() { return test::window_text(w().output_entry); }
};

TEST_F(ReaderSitting, EveryControlIsReadByItsNameRoleAndValue) {
  const std::vector<ReadObject> tree = walk_tree(w().window);
  ASSERT_FALSE(tree.empty()) << "the main window gave no object";
  std::ostringstream heard;
  for (const ReadObject& object : tree) {
    heard << "\n  role " << object.role << " \"" << object.name << "\" value \"" << object.value
          << "\" (" << test::class_name(object.hwnd) << ")";
  }
  struct Expected {
    long role;
    const char* name;
    const char* value;  // nullptr: not looked at
  };
  const Expected expected[] = {
      {ROLE_SYSTEM_TEXT, "Arquivo MP3", nullptr},
      {ROLE_SYSTEM_PUSHBUTTON, "Procurar...", nullptr},
      {ROLE_SYSTEM_PUSHBUTTON, "Play", nullptr},
      {ROLE_SYSTEM_PUSHBUTTON, "Parar", nullptr},
      {ROLE_SYSTEM_STATICTEXT, kNoDuration, nullptr},
      {ROLE_SYSTEM_SLIDER, "Início", "00:00"},
      {ROLE_SYSTEM_SLIDER, "Fim", "00:00"},
      {ROLE_SYSTEM_GRAPHIC, "Forma de onda", nullptr},
      {ROLE_SYSTEM_COMBOBOX, "Formato", kSvxLink},
      {ROLE_SYSTEM_CHECKBUTTON, kNormalize, nullptr},
      {ROLE_SYSTEM_CHECKBUTTON, kTrimSilence, nullptr},
      {ROLE_SYSTEM_TEXT, "Salvar como", nullptr},
      {ROLE_SYSTEM_PROGRESSBAR, "Progresso", "0%"},
      {ROLE_SYSTEM_PUSHBUTTON, "Converter", nullptr},
  };
  bool all_found = true;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const ReadObject* found = nullptr;
    for (const ReadObject& object : tree) {
      if (object.name == e.name && object.role == e.role) found = &object;
    }
    EXPECT_NE(found, nullptr) << "no object of role " << e.role << " named so";
    if (found == nullptr) {
      all_found = false;
      continue;
    }
    if (e.value != nullptr) {
      EXPECT_EQ(found->value, e.value);
    }
  }
  if (!all_found) std::cout << "[ heard ]" << heard.str() << "\n";
  for (const ReadObject& object : tree) {
    if (object.role == ROLE_SYSTEM_CHECKBUTTON) {
      EXPECT_EQ(object.state & STATE_SYSTEM_CHECKED, 0) << object.name << " starts ticked";
    }
  }
}

// The length, the end of the cut and the strip's words are heard as soon as
// the length is known.
TEST_F(ReaderSitting, ChoosingAnMp3IsHeard) {
  const std::size_t mark = ears().count();
  ASSERT_NO_FATAL_FAILURE(
      choose_in_dialog(pid(), w().browse, "Selecione um arquivo MP3", shared->long_mp3));
  const std::string length = mmss(shared->long_seconds);
  const auto named = [](const std::string& wanted) {
    return [wanted](const ReadObject& read) { return read.name == wanted; };
  };
  EXPECT_TRUE(
      event_where(mark, EVENT_OBJECT_NAMECHANGE, w().duration, named("Duração: " + length)));
  EXPECT_TRUE(event_where(mark, EVENT_OBJECT_VALUECHANGE, w().end_slider,
                          [&](const ReadObject& read) { return read.value == length; }));
  EXPECT_TRUE(
      event_where(mark, EVENT_OBJECT_DESCRIPTIONCHANGE, waveform(), [&](const ReadObject& read) {
        return read.description == "corte de 00:00 a " + length + " de " + length;
      }));
  ASSERT_TRUE(wait_for_enabled(w().end_slider, true));
  shared->chosen = shared->long_mp3;
}

// Every key that moves a slider is heard as a change of its value, and the
// value read then is the time the slider now stands at, in mm:ss; the
// first step right (0.83 s, still "00:00") too. The keys are a seeded
// random walk over both sliders; the end slider, moved before the start,
// comes back to it.
TEST_F(ReaderSitting, EveryMoveOfASliderIsHeardAsItsNewTime) {
  ASSERT_NO_FATAL_FAILURE(use_input(shared->long_mp3));
  std::size_t mark = ears().count();
  ASSERT_NO_FATAL_FAILURE(tab_to(w().start_slider));
  const auto focused = first_event(mark, EVENT_OBJECT_FOCUS, w().start_slider);
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->read.name, "Início");
  EXPECT_EQ(focused->read.value, "00:00");
  ASSERT_EQ(slider_position(w().start_slider), 0);

  const double seconds = shared->long_seconds;
  // The time a position stands for, as the program shows it; its own
  // measure of the length may differ from ffprobe's by a fraction of a
  // frame, so either side of a second's edge is taken.
  const auto times_at = [seconds](int position) {
    const double at = seconds * position / kSliderPositions;
    return std::pair{mmss(std::max(0.0, at - 0.1)), mmss(at + 0.1)};
  };
  const auto check_key = [&](HWND slider, WORD key, const std::string& what) {
    SCOPED_TRACE(what);
    const std::size_t before = ears().count();
    const int from = slider_position(slider);
    ASSERT_NO_FATAL_FAILURE(press(key));
    const auto heard = first_event(before, EVENT_OBJECT_VALUECHANGE, slider);
    ASSERT_TRUE(heard) << "no value change heard after the key (position " << from << ")";
    const int now = slider_position(slider);
    const auto [low, high] = times_at(now);
    EXPECT_TRUE(heard->read.value == low || heard->read.value == high)
        << "heard \"" << heard->read.value << "\" at position " << now << " (" << low << "/" << high
        << ")";
    // What a sighted user reads beside the slider says the same.
    const HWND label = slider == w().start_slider ? w().start_text : w().end_text;
    EXPECT_EQ(test::window_text(label), heard->read.value);
  };

  ASSERT_NO_FATAL_FAILURE(check_key(w().start_slider, VK_RIGHT, "the first step right"));
  EXPECT_EQ(slider_position(w().start_slider), kSliderPositions / 100);

  std::mt19937 random(20261217);
  const WORD up_keys[] = {VK_RIGHT, VK_NEXT, VK_END};
  const WORD down_keys[] = {VK_LEFT, VK_PRIOR, VK_HOME};
  for (HWND slider : {w().start_slider, w().end_slider}) {
    if (focus() != slider) {
      ASSERT_NO_FATAL_FAILURE(tab_to(slider));
    }
    for (int step = 0; step < 25; ++step) {
      const int position = slider_position(slider);
      bool up = random() % 2 == 0;
      if (position == 0) up = true;
      if (position == kSliderPositions) up = false;
      const WORD key = (up ? up_keys : down_keys)[random() % 3];
      ASSERT_NO_FATAL_FAILURE(check_key(slider, key,
                                        "key " + std::to_string(key) + " at position " +
                                            std::to_string(position) + ", step " +
                                            std::to_string(step)));
    }
  }
  // A drag with the mouse is heard the same way.
  {
    const std::size_t before = ears().count();
    test::drag_slider(w().start_slider, kSliderPositions / 4);
    const auto heard = first_event(before, EVENT_OBJECT_VALUECHANGE, w().start_slider);
    ASSERT_TRUE(heard) << "no value change heard after a drag";
    const auto [low, high] = times_at(kSliderPositions / 4);
    EXPECT_TRUE(heard->read.value == low || heard->read.value == high) << heard->read.value;
  }
  // The cut as it was, for the cases after this one.
  ASSERT_NO_FATAL_FAILURE(check_key(w().end_slider, VK_END, "end to the end"));
  ASSERT_NO_FATAL_FAILURE(tab_to(w().start_slider));
  if (slider_position(w().start_slider) != 0) {
    ASSERT_NO_FATAL_FAILURE(check_key(w().start_slider, VK_HOME, "start to the start"));
  }
}

// The format list is read as the format it shows, on focus and after each
// change made from the keyboard.
TEST_F(ReaderSitting, TheFormatListIsReadAsItsChoice) {
  ASSERT_NO_FATAL_FAILURE(use_input(shared->long_mp3));
  std::size_t mark = ears().count();
  ASSERT_NO_FATAL_FAILURE(tab_to(w().format_list));
  const auto focused = first_event(mark, EVENT_OBJECT_FOCUS, w().format_list);
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->read.name, "Formato");
  EXPECT_EQ(focused->read.value, kSvxLink);

  const auto valued = [](const char* wanted) {
    return [wanted](const ReadObject& read) { return read.value == wanted; };
  };
  for (const auto& [key, wanted] : {std::pair{VK_DOWN, kEchoLink}, std::pair{VK_UP, kSvxLink}}) {
    SCOPED_TRACE(wanted);
    mark = ears().count();
    ASSERT_NO_FATAL_FAILURE(press(static_cast<WORD>(key)));
    const auto heard = first_event(mark, EVENT_OBJECT_VALUECHANGE, w().format_list);
    ASSERT_TRUE(heard) << "no value change heard";
    EXPECT_EQ(heard->read.value, wanted);
    EXPECT_EQ(heard->read.name, "Formato");
    EXPECT_EQ(test::window_text(w().format_list), wanted);
    EXPECT_TRUE(event_where(mark, EVENT_OBJECT_VALUECHANGE, w().format_list, valued(wanted)));
  }
}

// The options ticked by the reader's default action are the ones the
// conversion uses: the clip comes out at -6 dBFS without the silence
// around the tone. The work is heard on the bar, and once the box is
// closed the focus is back on "Converter".
TEST_F(ReaderSitting, OptionsTickedByTheReaderShapeTheClipAndTheFocusReturnsToConverter) {
  std::size_t mark = ears().count();
  ASSERT_NO_FATAL_FAILURE(
      choose_in_dialog(pid(), w().browse, "Selecione um arquivo MP3", shared->quiet_mp3));
  // The strip's words follow the new file.
  const double quiet_seconds = probed_seconds(shared->quiet_mp3);
  const std::string length = mmss(quiet_seconds);
  EXPECT_TRUE(
      event_where(mark, EVENT_OBJECT_DESCRIPTIONCHANGE, waveform(), [&](const ReadObject& read) {
        return read.description == "corte de 00:00 a " + length + " de " + length;
      }));
  EXPECT_EQ(wait_for_text(w().duration, "Duração: " + length), "Duração: " + length);
  shared->chosen = shared->quiet_mp3;

  for (const char* name : {kNormalize, kTrimSilence}) {
    SCOPED_TRACE(name);
    HWND box = button_named(name);
    ASSERT_NE(box, nullptr);
    IAccessible* object = client_object(box);
    ASSERT_NE(object, nullptr);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    EXPECT_EQ(object->accDoDefaultAction(self), S_OK);
    object->Release();
    bool ticked = false;
    for (int waited = 0; waited < kEventWaitMs && !ticked; waited += 50) {
      ticked = (read_window(box).state & STATE_SYSTEM_CHECKED) != 0;
      if (!ticked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ticked) << "the reader's action left the box unticked";
  }

  const std::string output = output_path();
  fs::remove(platform::path_from_utf8(output));
  ASSERT_NO_FATAL_FAILURE(tab_to(w().convert));
  mark = ears().count();
  ASSERT_NO_FATAL_FAILURE(press(VK_SPACE));
  HWND box = test::wait_for_process_window(pid(), L"#32770", "OK", kJobWaitMs);
  ASSERT_NE(box, nullptr) << "no box after converting";
  EXPECT_TRUE(event_where(mark, EVENT_OBJECT_VALUECHANGE, w().progress, [](const ReadObject& read) {
    return read.value == "Em andamento";
  })) << "the work was never heard on the bar";
  const std::size_t before_close = ears().count();
  test::press_ok(box);
  ASSERT_FALSE(IsWindow(box));
  EXPECT_TRUE(event_where(before_close, EVENT_OBJECT_FOCUS, w().convert,
                          [](const ReadObject& read) { return read.name == "Converter"; }))
      << "the focus was not heard coming back to Converter";
  EXPECT_EQ(focus_in_front(), w().convert) << "the focus is on " << test::window_text(focus());
  EXPECT_TRUE(event_where(mark, EVENT_OBJECT_VALUECHANGE, w().progress,
                          [](const ReadObject& read) { return read.value == "0%"; }));

  const auto level = test::read_clip_level(platform::path_from_utf8(output));
  ASSERT_TRUE(level) << "no 16-bit mono clip at " << output;
  EXPECT_NEAR(level->peak_dbfs, -6.0, 1.0) << "the volume was not normalised";
  EXPECT_LT(level->seconds, quiet_seconds - 2.0) << "the silence was not cut";
  ASSERT_TRUE(level->first_loud);
  EXPECT_LT(*level->first_loud, 0.5) << "the silence before the tone stayed";
}

// "Play" is disabled while the preview renders and "Parar" once it is
// pressed; the focus comes back to "Play" either way.
TEST_F(ReaderSitting, ThePreviewButtonsKeepTheFocus) {
  ASSERT_NO_FATAL_FAILURE(use_input(shared->quiet_mp3));
  ASSERT_TRUE(wait_for_enabled(w().play, true));
  ASSERT_NO_FATAL_FAILURE(tab_to(w().play));
  const std::size_t mark = ears().count();
  ASSERT_NO_FATAL_FAILURE(press(VK_SPACE));
  ASSERT_TRUE(wait_for_enabled(w().stop, true)) << "the preview never started";
  // Rendered: "Play" is back, and with it the focus. A sound that cannot
  // start here ends in a box, after which the focus comes back as well.
  ASSERT_TRUE(wait_for_enabled(w().play, true));
  if (HWND box = test::wait_for_process_window(pid(), L"#32770", "Erro", 2000)) {
    std::cout << "[ note ] " << test::message_box_text(box) << "\n";
    test::press_ok(box);
  }
  EXPECT_TRUE(event_where(mark, EVENT_OBJECT_FOCUS, w().play,
                          [](const ReadObject& read) { return read.name == "Play"; }));
  EXPECT_EQ(focus_in_front(), w().play) << "the focus is on " << test::window_text(focus());
  if (!enabled(w().stop)) GTEST_SKIP() << "no sound plays here: nothing for Parar to stop";

  ASSERT_NO_FATAL_FAILURE(tab_to(w().stop));
  const std::size_t stopped = ears().count();
  ASSERT_NO_FATAL_FAILURE(press(VK_SPACE));
  ASSERT_TRUE(wait_for_enabled(w().stop, false));
  EXPECT_TRUE(event_where(stopped, EVENT_OBJECT_FOCUS, w().play,
                          [](const ReadObject& read) { return read.name == "Play"; }));
  EXPECT_EQ(focus_in_front(), w().play) << "the focus is on " << test::window_text(focus());
}

}  // namespace
}  // namespace quillmere::e2e
