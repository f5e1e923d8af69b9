// The work a person does in one sitting: choose ffmpeg, pick an MP3, cut
// it, convert it in both formats, listen and stop. One program serves the
// whole suite, since every start under wine costs seconds; each case first
// brings the window to the state it needs, so a case also runs alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "e2e_support.h"
#include "platform/paths.h"
#include "wav_reader.h"
#include "win_driver.h"

namespace fs = std::filesystem;

namespace quillmere::e2e {
namespace {

// One MP3 frame at 44.1 kHz: how far a cut may land from where it was asked.
constexpr double kFrameSeconds = 1152.0 / 44100.0;
constexpr int kSliderPositions = 10000;

std::string mmss(double seconds) {
  const auto whole = static_cast<int>(seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
  return text;
}

std::vector<fs::path> preview_files(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = utf8(entry.path().filename());
    if (name.rfind("previa_", 0) == 0 && entry.path().extension() == ".wav") {
      found.push_back(entry.path());
    }
  }
  return found;
}

bool eventually(const std::function<bool()>& condition, int timeout_ms = kJobWaitMs) {
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class Sitting : public ::testing::Test {
 protected:
  struct Shared {
    test::TempDir desk{"Área de Trabalho"};
    test::TempDir tools{"Ferramentas do ffmpeg"};
    test::TempDir media{"Gravações da Repetidora"};
    fs::path folder;
    std::unique_ptr<Program> program;
    MainWindow window;
    std::string ffmpeg, mp3;
    bool ffmpeg_chosen = false, mp3_chosen = false;
  };
  static inline Shared* shared = nullptr;

  static void SetUpTestSuite() {
    shared = new Shared;
    shared->folder =
        unpack_package(platform::path_from_utf8(QM_E2E_PACKAGE),
                       shared->desk.path() / platform::path_from_utf8("Cópia Portátil"));
    // The tools in a folder of their own, ffprobe beside ffmpeg, as a
    // person who unzipped them somewhere would have them.
    for (const std::string& tool : {test::test_ffmpeg_path(), test::test_ffprobe_path()}) {
      if (tool.empty()) continue;
      const fs::path from = platform::path_from_utf8(tool);
      fs::copy_file(from, shared->tools.path() / from.filename());
    }
    shared->ffmpeg = utf8(shared->tools.path() / "ffmpeg.exe");
    shared->mp3 = shared->media.file("Vinheta da Estação.mp3");
    if (!test::test_ffmpeg_path().empty()) test::make_tone(shared->mp3, 6.5);
    shared->program =
        std::make_unique<Program>(shared->folder / "Quillmere.exe",
                                  std::map<std::string, std::optional<std::string>>{{"PATH", ""}});
  }

  static void TearDownTestSuite() {
    if (shared->program) {
      if (shared->window.window != nullptr) PostMessageW(shared->window.window, WM_CLOSE, 0, 0);
      shared->program->wait_exit(kWindowWaitMs);
    }
    delete shared;  // ends the program and its tools if still running
    shared = nullptr;
  }

  void SetUp() override {
    if (test::test_ffmpeg_path().empty() || test::test_ffprobe_path().empty()) {
      GTEST_SKIP() << "QM_TEST_TOOLS_DIR names no Windows ffmpeg.exe and ffprobe.exe";
    }
    if (shared->window.window == nullptr) {
      ASSERT_TRUE(shared->window.attach(shared->program->pid()));
    }
    ASSERT_TRUE(shared->program->running()) << "the program has ended";
  }

  void TearDown() override {
    // A box left open by a failed case would hold the next one.
    while (take_box(pid(), 0)) {
    }
  }

  static DWORD pid() { return shared->program->pid(); }
  static const MainWindow& w() { return shared->window; }

  static void choose_ffmpeg() {
    if (shared->ffmpeg_chosen) return;
    ASSERT_NO_FATAL_FAILURE(
        choose_in_dialog(pid(), w().select_ffmpeg, "Selecione o ffmpeg.exe", shared->ffmpeg));
    ASSERT_EQ(wait_for_text(w().tool_status, "ffmpeg: " + shared->ffmpeg),
              "ffmpeg: " + shared->ffmpeg);
    shared->ffmpeg_chosen = true;
  }

  static void choose_mp3() {
    ASSERT_NO_FATAL_FAILURE(choose_ffmpeg());
    if (shared->mp3_chosen) return;
    ASSERT_NO_FATAL_FAILURE(
        choose_in_dialog(pid(), w().browse, "Selecione um arquivo MP3", shared->mp3));
    ASSERT_TRUE(wait_for_enabled(w().end_slider, true)) << "the duration never came";
    shared->mp3_chosen = true;
  }

  static std::string output_for(int rate) {
    return shared->media.file("Vinheta da Estação_" + std::to_string(rate) + "hz_mono_pcm16.wav");
  }

  // Presses "Converter" and returns the box it ends with.
  static Box convert() {
    EXPECT_TRUE(enabled(w().convert));
    test::click(w().convert);
    const auto box = take_box(pid());
    EXPECT_TRUE(box) << "no box after converting";
    return box.value_or(Box{});
  }
};

TEST_F(Sitting, ChoosingFfmpegInTheDialogShowsItsPath) {
  EXPECT_EQ(text(w().tool_status), kNoToolStatus);
  ASSERT_NO_FATAL_FAILURE(choose_ffmpeg());
  EXPECT_EQ(text(w().tool_status), "ffmpeg: " + shared->ffmpeg);
  // No input yet: nothing to play or convert.
  EXPECT_FALSE(enabled(w().play));
  EXPECT_FALSE(enabled(w().convert));
}

TEST_F(Sitting, PickingAnMp3FillsTheOutputNameAndEnablesTheCut) {
  ASSERT_NO_FATAL_FAILURE(choose_mp3());
  EXPECT_EQ(text(w().input_entry), shared->mp3);
  EXPECT_EQ(text(w().output_entry), output_for(16000));
  const double seconds = probed_seconds(shared->mp3);
  ASSERT_GT(seconds, 6.0);
  EXPECT_EQ(text(w().duration), "Duração: " + mmss(seconds));
  EXPECT_TRUE(enabled(w().start_slider));
  EXPECT_TRUE(enabled(w().end_slider));
  EXPECT_EQ(text(w().start_text), "00:00");
  EXPECT_EQ(text(w().end_text), mmss(seconds));
  EXPECT_TRUE(enabled(w().play));
  EXPECT_TRUE(enabled(w().convert));
  EXPECT_FALSE(enabled(w().stop));
}

TEST_F(Sitting, ConvertingWritesTheCutInEachFormat) {
  ASSERT_NO_FATAL_FAILURE(choose_mp3());
  const double seconds = probed_seconds(shared->mp3);
  // A quarter in from each end: start slider at 25 %, end slider at 75 %.
  test::drag_slider(w().start_slider, kSliderPositions / 4);
  test::drag_slider(w().end_slider, kSliderPositions * 3 / 4);
  const double start = seconds / 4;
  const double end = seconds * 3 / 4;
  EXPECT_EQ(text(w().start_text), mmss(start));
  EXPECT_EQ(text(w().end_text), mmss(end));

  struct Case {
    int list_entry;
    const char* label;
    int rate;
  };
  for (const Case& c : {Case{0, kSvxLink, 16000}, Case{1, kEchoLink, 8000}}) {
    SCOPED_TRACE(c.label);
    test::pick_combo_entry(w().format_list, c.list_entry);
    EXPECT_EQ(text(w().format_list), c.label);
    const std::string output = output_for(c.rate);
    EXPECT_EQ(text(w().output_entry), output);
    fs::remove(platform::path_from_utf8(output));

    const Box box = convert();
    EXPECT_EQ(box.title, "OK");
    EXPECT_EQ(box.text, "Convertido com sucesso:\n" + output);
    // Restored after the job: the button follows its rule again.
    EXPECT_TRUE(wait_for_enabled(w().convert, true));

    const auto wav = test::read_wav(platform::path_from_utf8(output));
    ASSERT_TRUE(wav) << "no readable WAV at " << output;
    EXPECT_EQ(wav->format, 1);
    EXPECT_EQ(wav->bits, 16);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->sample_rate, static_cast<std::uint32_t>(c.rate));
    const double written = static_cast<double>(wav->frames()) / c.rate;
    EXPECT_NEAR(written, end - start, kFrameSeconds)
        << wav->frames() << " frames for a cut of " << (end - start) << " s";
  }
}

// A name typed in the save dialog without an extension: the dialog adds
// ".wav", the entry shows the chosen file, and the conversion writes there.
TEST_F(Sitting, ChoosingTheOutputInTheSaveDialogWritesThere) {
  ASSERT_NO_FATAL_FAILURE(choose_mp3());
  test::pick_combo_entry(w().format_list, 0);
  const std::string typed = shared->media.file("Aviso da hora");
  const std::string chosen = typed + ".wav";
  ASSERT_NO_FATAL_FAILURE(
      choose_in_dialog(pid(), w().choose_output, "Salvar arquivo convertido", typed));
  EXPECT_EQ(wait_for_text(w().output_entry, chosen), chosen);

  const Box box = convert();
  EXPECT_EQ(box.title, "OK");
  EXPECT_EQ(box.text, "Convertido com sucesso:\n" + chosen);
  const auto wav = test::read_wav(platform::path_from_utf8(chosen));
  ASSERT_TRUE(wav) << "no readable WAV at " << chosen;
  EXPECT_EQ(wav->sample_rate, 16000u);
}

// "Parar" while ffmpeg renders the preview, and again once the sound has
// started: either way no ffmpeg is left running and no preview file stays.
TEST_F(Sitting, StoppingThePreviewLeavesNoToolAndNoFile) {
  ASSERT_NO_FATAL_FAILURE(choose_mp3());
  const fs::path log_folder = shared->folder;
  const auto ffmpeg_children = [] { return children_named(pid(), "ffmpeg.exe"); };

  // While it renders: pressed as soon as the render's ffmpeg runs.
  ASSERT_TRUE(enabled(w().play));
  test::click(w().play);
  // Waits for the render's ffmpeg, or for the render to have ended already.
  bool caught_rendering = false;
  eventually([&] {
    caught_rendering = !ffmpeg_children().empty();
    const auto files = preview_files(log_folder);
    return caught_rendering || (files.size() == 1 && test::read_wav(files[0]) && enabled(w().play));
  });
  ASSERT_TRUE(wait_for_enabled(w().stop, true));
  test::click(w().stop);
  EXPECT_TRUE(wait_for_enabled(w().stop, false));
  EXPECT_TRUE(wait_for_enabled(w().play, true));
  EXPECT_TRUE(eventually([&] { return ffmpeg_children().empty(); }))
      << ffmpeg_children().size() << " ffmpeg still running after Parar";
  if (caught_rendering) {
    // The ended render is reported like any failed one.
    const auto box = take_box(pid(), kWindowWaitMs);
    if (box) {
      EXPECT_EQ(box->title, "Erro");
      EXPECT_FALSE(box->text.empty());
      std::cout << "[ note ] the stopped render reported: " << box->text << "\n";
    }
  }
  EXPECT_TRUE(eventually([&] { return preview_files(log_folder).empty(); }, kWindowWaitMs))
      << utf8(preview_files(log_folder).front()) << " left after stopping the render";
  std::cout << "[ note ] Parar " << (caught_rendering ? "reached" : "missed")
            << " the running render\n";

  // After it has rendered and started to play.
  test::click(w().play);
  const bool rendered = eventually([&] {
    const auto files = preview_files(log_folder);
    return files.size() == 1 && ffmpeg_children().empty() && test::read_wav(files[0]) &&
           enabled(w().play) && enabled(w().stop);
  });
  ASSERT_TRUE(rendered) << "the preview never finished rendering";
  const auto wav = test::read_wav(preview_files(log_folder).front());
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->sample_rate, 44100u);
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->bits, 16);
  // A box at this point says that the sound could not start (no sound
  // device); it is posted before the buttons are refreshed, so it shows by
  // now. Then there is no playing preview to stop.
  if (HWND box = test::find_process_window(pid(), L"#32770", "Erro")) {
    const std::string said = test::message_box_text(box);
    test::press_ok(box);
    EXPECT_EQ(said, "Não foi possível reproduzir o áudio.");
    GTEST_SKIP() << "the sound could not start here: " << said;
  }
  test::click(w().stop);
  EXPECT_TRUE(wait_for_enabled(w().stop, false));
  EXPECT_TRUE(eventually([&] { return preview_files(log_folder).empty(); }, kWindowWaitMs))
      << "the preview file stayed after Parar";
  EXPECT_TRUE(ffmpeg_children().empty());
}

}  // namespace
}  // namespace quillmere::e2e
