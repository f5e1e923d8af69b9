// A seeded random walk through what a user does with the window: choosing
// a file through the dialog (or cancelling it), typing into the two
// entries, moving the cut with the sliders and on the strip, the options,
// the format, "Play", "Parar", "Converter", choosing ffmpeg again, and at
// the end closing the window, sometimes with a job still under way. After
// each "Converter" whose box says "Convertido com sucesso", the clip must be
// the cut the window showed at the press of the input the entry named then,
// as the tests' own reader measures it; a newly chosen file must come up
// cut whole; and once the window has closed, no box may appear.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_cut_oracle.h"
#include "app_jobs_fixture.h"
#include "core/directories.h"
#include "gui/testing/driving.h"
#include "misread_mp3.h"
#include "tools/native_path.h"
#include "wav_reader.h"

namespace quillmere::ui {
namespace {

// Seeds and steps: a minute or so for each build.
const std::uint32_t kSeeds[] = {11, 23, 37, 41, 53, 67};
constexpr int kStepsNative = 32;
constexpr int kStepsUnderWine = 24;
constexpr std::size_t kSeedsUnderWine = 4;

struct WalkInput {
  std::string path;
  double real = 0;               // seconds of audio, as the test decodes it
  std::optional<double> probed;  // seconds, as the test's ffprobe reports
};

// What the window showed when "Converter" was pressed.
struct Press {
  std::string input;
  std::string output;
  double start = 0;
  double end = 0;
  std::optional<double> duration;
  int rate = 0;
  bool silence_cut = false;
};

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

class AppWalk : public AppJobs {
 protected:
  void SetUp() override {
    AppJobs::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const struct {
      const char* name;
      double seconds;
      bool misread;
    } made[] = {
        {"curto.wav", 0.05, false}, {"vinheta.mp3", 1.7, false},    {"hora certa.mp3", 4.2, false},
        {"aviso.wav", 7.5, false},  {"sem índice.mp3", 12.0, true},
    };
    for (const auto& m : made) {
      WalkInput input;
      input.path = dir.file(m.name);
      if (m.misread) {
        test::make_misread_mp3(input.path, m.seconds);
      } else {
        test::make_tone(input.path, m.seconds);
      }
      input.real = decoded_seconds(input.path);
      input.probed = probed_seconds(input.path);
      ASSERT_GT(input.real, 0) << m.name;
      inputs.push_back(input);
    }
    files_made = regular_files();
  }

  std::set<fs::path> regular_files() const {
    std::set<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_regular_file()) found.insert(entry.path());
    }
    return found;
  }

  const WalkInput* input_named(const std::string& text) const {
    for (const WalkInput& input : inputs) {
      if (input.path == trimmed(text)) return &input;
    }
    return nullptr;
  }

  // Whether `seconds` is a length the window may show for `input`: the
  // probe's, or the decoded audio's.
  static bool length_of(const WalkInput& input, double seconds) {
    return (input.probed && std::abs(seconds - *input.probed) <= kClipTolerance) ||
           std::abs(seconds - input.real) <= kClipTolerance;
  }

  // A new window with the real tools, as the fixture makes its first.
  void new_window() {
    app = std::make_unique<App>(dialogs);
    dialogs.answers.push_back(test::test_ffmpeg_path());
    app->_pick_ffmpeg();
  }

  void close_window() {
    app->root->after(1, [this] { app->root->close(); });
    app->run();
  }

  void pump_for(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      gui::testing::process_events();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // The chosen input's length and waveform have both come back.
  bool settled(const WalkInput& input) {
    return pump_until(
        [&] {
          // The strip and the sliders may differ by less than an MP3 frame
          // at 16 kHz, the two readers' rounding.
          return app->envelope && app->duration_seconds &&
                 std::abs(app->waveform->seconds() - *app->duration_seconds) <= 0.08 &&
                 length_of(input, *app->duration_seconds);
        },
        30000);
  }

  void check_clip(const Press& press, const std::string& where) {
    SCOPED_TRACE(where);
    const WalkInput* input = input_named(press.input);
    ASSERT_NE(input, nullptr) << "a clip reported written from " << press.input;
    ShownCutOracle cut{0, input->real};
    if (press.duration) {
      ASSERT_TRUE(length_of(*input, *press.duration))
          << "the window showed " << *press.duration << " s for " << press.input << " ("
          << input->real << " s of audio)";
      cut = shown_within(press.start, press.end, *press.duration);
    }
    const auto wav = test::read_wav(platform::path_from_utf8(press.output));
    ASSERT_TRUE(wav) << press.output;
    EXPECT_EQ(wav->format, 1);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->bits, 16);
    EXPECT_EQ(wav->data_offset, 44u);
    ASSERT_EQ(wav->sample_rate, static_cast<std::uint32_t>(press.rate));
    const double seconds = static_cast<double>(wav->frames()) / wav->sample_rate;
    EXPECT_TRUE(
        clip_is_cut(seconds, press.rate, cut.start, cut.end, input->real, press.silence_cut))
        << "clip of " << seconds << " s for the cut " << cut.start << " to " << cut.end
        << " shown of " << press.input << " (" << input->real << " s of audio)";
    reported.insert(fs::weakly_canonical(platform::path_from_utf8(press.output)));
    ++clips_checked;
  }

  void convert_step(const std::string& where) {
    if (!app->convert_button->enabled()) return;
    Press press;
    press.input = trimmed(app->input_var.get());
    press.output = trimmed(app->output_var.get());
    press.start = app->trim_start_var.get();
    press.end = app->trim_end_var.get();
    press.duration = app->duration_seconds;
    press.rate = app->_selected_preset().sample_rate;
    press.silence_cut = app->trim_silence_var.get();
    const std::size_t before = dialogs.boxes.size();
    gui::testing::press(*app->convert_button);
    const bool started = dialogs.boxes.size() == before && !app->convert_button->enabled();
    if (started) {
      ASSERT_TRUE(pump_until([&] { return app->convert_button->enabled(); }, 120000));
    }
    const std::string ok = "Convertido com sucesso:\n" +
                           tools::native_path_text(platform::path_from_utf8(press.output));
    for (std::size_t i = before; i < dialogs.boxes.size(); ++i) {
      const auto& box = dialogs.boxes[i];
      if (box.title == "OK" && box.text.rfind(ok, 0) == 0) check_clip(press, where);
    }
  }

  void walk(std::uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto fraction = [&] { return static_cast<double>(rng() % 10001) / 10000.0; };
    const std::string ffmpeg = test::test_ffmpeg_path();
    // The inputs chosen since the window last showed a length the test saw
    // settle: a file among them may have had its length shown meanwhile.
    std::set<std::string> chosen_since;
    std::ostringstream log;
    for (int step = 0; step < steps; ++step) {
      const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step) +
                                ", after:" + log.str();
      SCOPED_TRACE(where);
      switch (below(16)) {
        case 0:
        case 1:
        case 2: {  // "Procurar...", a file
          const WalkInput& input = inputs[static_cast<std::size_t>(below(5))];
          log << " procurar("
              << platform::path_to_utf8(platform::path_from_utf8(input.path).filename()) << ")";
          const bool new_file = chosen_since.count(input.path) == 0;
          chosen_since.insert(input.path);
          pick_input(input.path);
          if (below(3) == 0) break;  // on without waiting for its length
          log << "+espera";
          if (!settled(input)) break;
          if (new_file) {
            EXPECT_EQ(app->trim_start_var.get(), 0.0) << "a new file keeps the old cut";
            EXPECT_EQ(app->trim_end_var.get(), *app->duration_seconds)
                << "a new file keeps the old cut";
          }
          chosen_since = {input.path};
          break;
        }
        case 3: {  // "Procurar...", cancelled
          log << " procurar(cancelado)";
          dialogs.answers.push_back(std::nullopt);
          app->_pick_input();
          break;
        }
        case 4: {  // typing a path into "Arquivo MP3"
          const int kind = below(4);
          std::string text;
          if (kind == 0) text = dir.file("não existe.mp3");
          if (kind == 1) text = "  " + app->input_var.get() + " ";
          if (kind >= 2) text = inputs[static_cast<std::size_t>(below(5))].path;
          log << " digita_entrada(" << kind << ")";
          gui::testing::type(*app->input_entry, text);
          break;
        }
        case 5: {  // typing into "Salvar como"
          const int kind = below(3);
          log << " digita_saida(" << kind << ")";
          if (kind == 0)
            gui::testing::type(*app->output_entry,
                               dir.file("saída " + std::to_string(step) + ".wav"));
          if (kind == 1) gui::testing::type(*app->output_entry, dir.file("nova pasta/clipe.wav"));
          if (kind == 2) gui::testing::type(*app->output_entry, "");
          break;
        }
        case 6:
        case 7: {  // a slider moved
          gui::Slider* slider = below(2) == 0 ? app->trim_start_scale : app->trim_end_scale;
          const double at = fraction() * slider->to() * 1.1;
          log << (slider == app->trim_start_scale ? " inicio(" : " fim(") << at << ")";
          gui::testing::move(*slider, at);
          break;
        }
        case 8: {  // pressed and dragged on the strip
          const int width = app->waveform->width();
          if (width <= 0) break;
          const int from = below(width), to = below(width);
          log << " arrasta(" << from << "," << to << ")";
          gui::testing::press(*app->waveform, from);
          gui::testing::drag(*app->waveform, to);
          gui::testing::release(*app->waveform);
          break;
        }
        case 9: {  // an option for the air
          gui::CheckBox* option = below(2) == 0 ? app->normalize_check : app->trim_silence_check;
          log << " opcao(" << (option == app->normalize_check ? "normalizar" : "silencio") << ")";
          gui::testing::toggle(*option);
          break;
        }
        case 10: {  // the format
          const int index = below(2);
          log << " formato(" << index << ")";
          gui::testing::pick(*app->preset_combo, static_cast<std::size_t>(index));
          break;
        }
        case 11: {  // "Play", "Parar"
          const bool play = below(3) != 0;
          log << (play ? " play" : " parar");
          gui::testing::press(*(play ? app->play_button : app->stop_button));
          break;
        }
        case 12: {  // "Selecionar ffmpeg": the same tools again
          log << " ffmpeg";
          const std::string entry = trimmed(app->input_var.get());
          chosen_since.insert(entry);
          dialogs.answers.push_back(ffmpeg);
          app->_pick_ffmpeg();
          break;
        }
        case 13: {  // time passes
          log << " espera";
          pump_for(below(200));
          break;
        }
        default: {  // "Converter"
          log << " converter";
          convert_step(where);
          break;
        }
      }
      if (HasFatalFailure()) return;
    }
  }

  std::vector<WalkInput> inputs;
  std::set<fs::path> files_made;
  std::set<fs::path> reported;
  std::size_t clips_checked = 0;
};

TEST_F(AppWalk, EveryClipReportedIsTheCutTheWindowShowed) {
  const bool wine = test::running_under_wine();
  const std::size_t seeds = wine ? kSeedsUnderWine : std::size(kSeeds);
  const int steps = wine ? kStepsUnderWine : kStepsNative;
  std::set<fs::path> previews_before;
  const fs::path log_dir = core::_log_dir();
  std::error_code no_folder;
  for (fs::directory_iterator it(log_dir, no_folder), end; !no_folder && it != end;
       it.increment(no_folder)) {
    previews_before.insert(it->path());
  }

  for (std::size_t i = 0; i < seeds; ++i) {
    const std::uint32_t seed = kSeeds[i];
    SCOPED_TRACE("seed " + std::to_string(seed));
    if (!app) new_window();
    walk(seed, steps);
    if (HasFatalFailure()) return;

    // Closed, perhaps with a conversion or a preview under way.
    std::mt19937 last(seed);
    const int ending = static_cast<int>(last() % 3);
    if (ending == 1) gui::testing::press(*app->convert_button);
    if (ending == 2) gui::testing::press(*app->play_button);
    close_window();
    const std::size_t boxes_at_close = dialogs.boxes.size();
    pump_for(1500);
    EXPECT_EQ(dialogs.boxes.size(), boxes_at_close)
        << "a box after close: " << dialogs.boxes.back().text;
    app.reset();
  }

  // The walks above reach "Convertido com sucesso" more than once.
  EXPECT_GT(clips_checked, 1u);

  // Files the program created (a preview file, a temporary beside a clip)
  // are gone once it has closed.
  for (const fs::path& file : regular_files()) {
    if (files_made.count(file) || reported.count(fs::weakly_canonical(file))) continue;
    ADD_FAILURE() << "left behind: " << platform::path_to_utf8(file);
  }
  for (fs::directory_iterator it(log_dir, no_folder), end; !no_folder && it != end;
       it.increment(no_folder)) {
    const std::string name = platform::path_to_utf8(it->path().filename());
    if (previews_before.count(it->path()) == 0 && name.rfind("previa_", 0) == 0) {
      ADD_FAILURE() << "preview left behind: " << name;
    }
  }
}

}  // namespace
}  // namespace quillmere::ui
