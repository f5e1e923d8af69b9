#include "ui/app.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/build_info.h"
#include "core/directories.h"
#include "gui/dialogs.h"
#include "platform/file_ops.h"
#include "platform/sound.h"
#include "tools/ffmpeg_download.h"
#include "tools/native_path.h"
#include "tools/text_util.h"
#include "tools/tool_locator.h"
#include "ui/cut_range.h"
#include "ui/preview_files.h"
#include "ui/time_text.h"
#include "ui/window_fit.h"

namespace quillmere::ui {

namespace {

using gui::Align;
using gui::Cell;
using gui::Pad;

constexpr const char* kNoDuration = "Duração: -";
// How long closing waits for the jobs to tidy up once their tools have
// ended: they need a moment; only one waiting on the network could take
// longer, and the window is gone meanwhile.
constexpr std::chrono::seconds kCloseWait{10};
constexpr const char* kZeroTime = "00:00";

// A caption or control in the main grid's first columns: rows 0 to 7 share
// the spacing below them, and captions keep 8 pixels from their control.
Cell caption(int row) {
  return {.row = row, .column = 0, .align = Align::left, .horizontal = {0, 8}, .vertical = {0, 6}};
}
Cell field(int row, int span = 1) {
  return {
      .row = row, .column = 1, .column_span = span, .align = Align::stretch, .vertical = {0, 6}};
}
Cell side(int row) {
  return {.row = row, .column = 2, .align = Align::right, .horizontal = {8, 0}, .vertical = {0, 6}};
}
Cell full_row(int row, Pad vertical) {
  return {.row = row, .column = 0, .column_span = 3, .align = Align::stretch, .vertical = vertical};
}

bool blank(const std::string& text) {
  return tools::trim_white_space(text).empty();
}

std::vector<std::string> preset_labels() {
  std::vector<std::string> labels;
  for (const Preset& preset : PRESETS) labels.emplace_back(preset.label);
  return labels;
}

// A shared tool location, set as the constructor reaches it.
SharedField<ToolLocation>& found(SharedField<ToolLocation>& field, ToolLocation where) {
  field.store(std::move(where));
  return field;
}

}  // namespace

App::App() : App(gui::system_dialogs()) {}

App::App(gui::Dialogs& dialogs)
    : _dialogs(dialogs),
      root(std::make_unique<gui::Window>("Quillmere")),
      preset_var(PRESETS.front().label),
      ffmpeg_path(found(_shared->ffmpeg_path, tools::find_ffmpeg())),
      ffmpeg_var(_ffmpeg_status_text()),
      ffprobe_path(found(_shared->ffprobe_path, tools::find_ffprobe())),
      duration_var(kNoDuration),
      trim_start_var(0.0),
      trim_end_var(0.0),
      trim_start_text(kZeroTime),
      trim_end_text(kZeroTime),
      ffmpeg_download_url(tools::FFMPEG_WINDOWS_ESSENTIALS_ZIP) {
  root->set_min_size(kMinimumWindowSize);
  _build_ui();
  _ensure_window_fits();
  _set_duration(std::nullopt);
  _refresh_buttons();
  // Previews that an earlier run could not remove (it crashed, or was
  // killed) are found by their names; those of a window still open stay.
  try {
    sweep_stale_previews(core::_log_dir());
  } catch (...) {
    // No log folder: no previews either.
  }
}

App::~App() {
  _close_down();
}

void App::run() {
  root->after(200, [this] { _refresh_buttons(); });
  root->run();
  _close_down();
}

void App::_close_down() {
  if (_shared->closing.exchange(true)) return;
  // The preview ends as "Parar" ends it: no sound or render outlives the
  // window, and its file goes. No tool outlives it either, also one blocked
  // for good on its input.
  _end_preview();
  _end_waveform_decode();
  _shared->tool_runs.close();
  // Each job, its tool ended, removes what it was writing: a clip's
  // temporary file, the preview's folder, the download folder. The process
  // ends right after this, so it waits for them; their boxes go nowhere,
  // since the window's queue is closed. A job held up beyond the wait (by
  // the network) has its folder removed here.
  _shared->workers.wait_all(kCloseWait);
  _shared->made.remove_all();
}

void App::post(std::function<void()> closure) {
  root->post(std::move(closure));
}

void App::_build_ui() {
  gui::Frame& main = root->content(12);
  main.set_column_weight(1, 1);

  // Each control that shows no text of its own is named for a screen
  // reader by the caption beside it.
  const gui::Label& input_caption = main.add_label(caption(0), "Arquivo MP3:");
  input_entry = &main.add_entry(field(0), input_var);
  input_entry->set_accessible_name("Arquivo MP3", &input_caption);
  main.add_button(side(0), "Procurar...", [this] { _pick_input(); });

  gui::Frame& preview_row = main.add_frame(full_row(1, {0, 6}));
  preview_row.set_column_weight(3, 1);
  play_button = &preview_row.add_button({.row = 0, .column = 0, .align = Align::left}, "Play",
                                        [this] { _play_audio(); });
  stop_button =
      &preview_row.add_button({.row = 0, .column = 1, .align = Align::left, .horizontal = {8, 0}},
                              "Parar", [this] { _stop_audio(); });
  preview_row.add_label({.row = 0, .column = 2, .align = Align::left, .horizontal = {12, 0}},
                        duration_var);

  const auto on_trim = [this](double value) { _on_trim_change(value); };
  const gui::Label& start_caption = main.add_label(caption(2), "Início:");
  trim_start_scale = &main.add_slider(field(2), trim_start_var, /*from=*/0.0, /*to=*/0.0, on_trim);
  trim_start_value = &main.add_label(side(2), trim_start_text, /*width_chars=*/7);
  const gui::Label& end_caption = main.add_label(caption(3), "Fim:");
  trim_end_scale = &main.add_slider(field(3), trim_end_var, /*from=*/0.0, /*to=*/0.0, on_trim);
  trim_end_value = &main.add_label(side(3), trim_end_text, /*width_chars=*/7);
  // A slider is heard as the time its label shows, not as a number.
  trim_start_scale->set_accessible_name("Início", &start_caption);
  trim_start_scale->set_value_text(trim_start_text);
  trim_end_scale->set_accessible_name("Fim", &end_caption);
  trim_end_scale->set_value_text(trim_end_text);

  // The picture of the input under the sliders: pressing and dragging on it
  // moves the nearer end of the cut. Its time runs along the sliders'
  // track, so a thumb stands right above the edge of the shading it sets.
  waveform = &main.add_waveform(field(4), /*height=*/72, [this](double at, bool pressed) {
    _on_waveform_pointer(at, pressed);
  });
  waveform->set_accessible_name("Forma de onda");
  waveform->align_with(*trim_start_scale);

  const gui::Label& preset_caption = main.add_label(caption(5), "Formato:");
  gui::Frame& preset_frame = main.add_frame(field(5, 2));
  preset_frame.set_column_weight(0, 1);
  preset_combo =
      &preset_frame.add_combo({.row = 0, .column = 0, .align = Align::stretch}, preset_var,
                              preset_labels(), [this] { _auto_fill_output(); });
  preset_combo->set_accessible_name("Formato", &preset_caption);

  gui::Frame& air_row = main.add_frame(field(6, 2));
  air_row.set_column_weight(2, 1);
  normalize_check = &air_row.add_check_box({.row = 0, .column = 0, .align = Align::left},
                                           "Normalizar volume (pico em -6 dBFS)", normalize_var);
  trim_silence_check =
      &air_row.add_check_box({.row = 0, .column = 1, .align = Align::left, .horizontal = {16, 0}},
                             "Cortar silêncio do início e do fim", trim_silence_var);

  const gui::Label& output_caption = main.add_label(caption(7), "Salvar como:");
  output_entry = &main.add_entry(field(7), output_var);
  output_entry->set_accessible_name("Salvar como", &output_caption);
  main.add_button(side(7), "Escolher...", [this] { _pick_output(); });

  gui::Frame& ffmpeg_row = main.add_frame(full_row(8, {6, 6}));
  ffmpeg_row.set_column_weight(0, 1);
  ffmpeg_row.add_label({.row = 0, .column = 0, .align = Align::left}, ffmpeg_var);
  // The tool as the system names its file: "ffmpeg.exe" on Windows, "ffmpeg" on Linux.
  ffmpeg_row.add_button({.row = 0, .column = 1, .align = Align::right, .horizontal = {8, 0}},
                        "Selecionar " + tools::tool_file_name("ffmpeg"), [this] { _pick_ffmpeg(); });
  download_button =
      &ffmpeg_row.add_button({.row = 0, .column = 2, .align = Align::right, .horizontal = {8, 0}},
                             "Baixar ffmpeg", [this] { _download_ffmpeg(); });
  // Hidden, it keeps its place in the busy state's list and changes nothing
  // else; the row closes up around the tool button.
  if (!kDownloadOffered) download_button->set_visible(false);

  gui::Frame& action = main.add_frame(full_row(9, {8, 0}));
  action.set_column_weight(0, 1);
  progress = &action.add_progress({.row = 0, .column = 0, .align = Align::stretch});
  progress->set_accessible_name("Progresso");
  convert_button =
      &action.add_button({.row = 0, .column = 1, .align = Align::right, .horizontal = {8, 0}},
                         "Converter", [this] { _convert(); });

  main.add_separator(full_row(10, {12, 6}));

  gui::Frame& footer = main.add_frame(full_row(11, {}));
  footer.set_column_weight(0, 1);
  const std::string footer_lines[] = {
      "Contato",
      std::string(build_info::kContactName) + " - " + build_info::kContactCallSign,
      std::string("Email: ") + build_info::kContactEmail,
      std::string("WhatsApp: ") + build_info::kContactPhone,
  };
  for (int row = 0; row < 4; ++row) {
    footer.add_label({.row = row, .column = 0, .align = Align::left}, footer_lines[row]);
  }

  // A file dropped anywhere on the window is taken as "Procurar..." takes
  // one; of several, the first.
  root->on_files_dropped(
      [this](const std::vector<std::string>& paths) { _take_input(paths.front()); });
}

void App::_ensure_window_fits() {
  _ensure_window_fits(root->screen_size());
}

void App::_ensure_window_fits(gui::Size screen) {
  const gui::Size fitted = fitted_window_size(root->requested_size(), screen);
  root->set_size(fitted);
  root->set_min_size(fitted);
}

void App::_box(bool error, const std::string& title, const std::string& text) {
  using Kind = gui::MessageBoxRequest::Kind;
  _dialogs.show_message(*root, {error ? Kind::error : Kind::info, title, text});
}

std::string App::_ffmpeg_status_text() const {
  const ToolLocation path = ffmpeg_path.load();
  if (!path) return "ffmpeg: não encontrado (instale ou selecione/baixe)";
  return "ffmpeg: " + tools::native_path_text(*path);
}

void App::_set_busy(bool busy) {
  gui::Control* const controls[] = {input_entry,        output_entry,   trim_start_scale,
                                    trim_end_scale,     waveform,       play_button,
                                    stop_button,        preset_combo,   normalize_check,
                                    trim_silence_check, convert_button, download_button};
  for (gui::Control* control : controls) control->set_enabled(!busy);
}

void App::_refresh_buttons() {
  ffmpeg_var.set(_ffmpeg_status_text());
  const bool have_ffmpeg = ffmpeg_path.load().has_value();
  const bool have_input = have_ffmpeg && !blank(input_var.get());
  convert_button->set_enabled(have_input && !blank(output_var.get()) && !_job_running);
  play_button->set_enabled(have_input && !preview_busy.load() && !_job_running);
  stop_button->set_enabled(preview_active.load() || preview_busy.load());
}

const Preset& App::_selected_preset() const {
  return preset_for_label(preset_var.get());
}

void App::_set_duration_of(const std::string& input, std::optional<double> duration) {
  if (duration && duration_input != input) {
    // Another file: the cut an earlier file left says nothing about this one.
    trim_start_var.set(0.0);
    trim_end_var.set(0.0);
  }
  _set_duration(duration);
  if (duration) duration_input = input;
}

void App::_set_duration(std::optional<double> duration) {
  duration_seconds = duration;
  // Given without its input: the length of the one the entry names.
  duration_input = duration ? std::optional(std::string(tools::trim_white_space(input_var.get())))
                            : std::nullopt;
  if (!duration) {
    duration_var.set(kNoDuration);
    trim_start_var.set(0.0);
    trim_end_var.set(0.0);
    trim_start_text.set(kZeroTime);
    trim_end_text.set(kZeroTime);
    trim_start_scale->set_range(0.0, 0.0);
    trim_end_scale->set_range(0.0, 0.0);
    trim_start_scale->set_enabled(false);
    trim_end_scale->set_enabled(false);
    _show_waveform();
    return;
  }
  const double d = *duration;
  duration_var.set("Duração: " + _format_mmss(d));
  trim_start_scale->set_enabled(true);
  trim_end_scale->set_enabled(true);
  trim_start_scale->set_range(0.0, d);
  trim_end_scale->set_range(0.0, d);
  const CutRange kept = cut_for_new_duration({trim_start_var.get(), trim_end_var.get()}, d);
  trim_start_var.set(kept.start);
  trim_end_var.set(kept.end);
  _show_waveform();
  _on_trim_change();
}

void App::_on_trim_change(double) {
  CutRange cut{trim_start_var.get(), trim_end_var.get()};
  if (duration_seconds) {
    // Only the end is written back, and only when it was before the start:
    // the other limits change what is shown, not the values.
    const ShownCut shown = shown_cut(cut, *duration_seconds);
    cut = shown.cut;
    if (shown.end_follows_start) trim_end_var.set(cut.end);
  }
  trim_start_text.set(_format_mmss(cut.start));
  trim_end_text.set(_format_mmss(cut.end));
  _show_cut(cut.start, cut.end);
}

void App::_show_cut(double start, double end) {
  waveform->set_cut(start, end);
  std::string said;
  if (duration_seconds) {
    said = "corte de " + _format_mmss(start) + " a " + _format_mmss(end) + " de " +
           _format_mmss(*duration_seconds);
  }
  waveform->set_accessible_description(said);
}

std::optional<App::Cut> App::_checked_cut(const std::string& input) {
  if (!duration_seconds) return Cut{};
  // The sliders are set against the length shown; on an input typed since,
  // or chosen and not yet measured, they would cut the wrong file.
  if (duration_input != input) {
    _box(true, "Erro",
         "A duração e o corte mostrados são de outro arquivo. Escolha este arquivo com "
         "\"Procurar...\" ou aguarde a duração dele aparecer.");
    return std::nullopt;
  }
  // The cut as the texts show it, within the input.
  const CutRange cut = shown_cut({trim_start_var.get(), trim_end_var.get()}, *duration_seconds).cut;
  // Written so that a value that is not a number fails it too.
  if (!(cut.end > cut.start)) {
    _box(true, "Erro", "Corte inválido: o fim precisa ser maior que o início.");
    return std::nullopt;
  }
  return Cut{cut.start, cut.end};
}

void App::_stop_audio() {
  _end_preview();
  _refresh_buttons();
}

void App::_end_preview() {
  // From here on no earlier preview worker starts a sound or writes a
  // field; one that started its sound before this is silenced below.
  _shared->preview_generation.next();
  platform::stop_sound();
  if (const auto proc = preview_proc.load()) {
    try {
      if (proc->running()) proc->terminate();
    } catch (...) {
      // The render may have ended on its own meanwhile.
    }
  }
  preview_proc.store(nullptr);
  preview_busy.store(false);
  preview_active.store(false);
  if (const auto wav = preview_wav_path.load()) {
    std::error_code ignored;
    std::filesystem::remove(*wav, ignored);  // false, not a failure, when already gone
  }
  preview_wav_path.store(std::nullopt);
}

}  // namespace quillmere::ui
