// Choosing the input, the output and ffmpeg, and loading the input's
// duration in the background.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "gui/dialogs.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "tools/duration_probe.h"
#include "tools/native_path.h"
#include "tools/output_name.h"
#include "tools/text_util.h"
#include "tools/tool_locator.h"
#include "ui/app.h"

namespace quillmere::ui {

namespace fs = std::filesystem;

void App::_pick_input() {
  gui::FileDialogRequest request;
  request.title = "Selecione um arquivo MP3";
  request.filters = {{"MP3", "*.mp3"}, {"Todos os arquivos", "*.*"}};
  const std::optional<std::string> chosen = _dialogs.ask_file(*root, request);
  if (!chosen) return;
  _take_input(*chosen);
}

void App::_take_input(const std::string& path) {
  _stop_audio();
  input_var.set(path);
  _auto_fill_output();
  _load_duration_async();
  _load_waveform_async();
  _refresh_buttons();
}

void App::_auto_fill_output() {
  const std::string input = std::string(tools::trim_white_space(input_var.get()));
  if (input.empty()) return;
  const Preset& preset = _selected_preset();
  output_var.set(tools::default_output_path(input, preset.sample_rate));
  _refresh_buttons();
}

void App::_pick_output() {
  const std::string input = std::string(tools::trim_white_space(input_var.get()));
  const Preset& preset = _selected_preset();
  gui::FileDialogRequest request;
  request.kind = gui::FileDialogRequest::Kind::save;
  request.title = "Salvar arquivo convertido";
  request.default_extension = ".wav";
  request.filters = {{"WAV", "*.wav"}};
  if (!input.empty()) {
    // The proposal comes from the input and the format, never from what the
    // output entry holds.
    const fs::path proposal =
        platform::path_from_utf8(tools::default_output_path(input, preset.sample_rate));
    request.initial_dir = tools::native_path_text(proposal.parent_path());
    request.initial_file = platform::path_to_utf8(proposal.filename());
  }
  const std::optional<std::string> chosen = _dialogs.ask_file(*root, request);
  if (!chosen) return;
  output_var.set(*chosen);
  _refresh_buttons();
}

void App::_pick_ffmpeg() {
  gui::FileDialogRequest request;
  request.title = "Selecione o " + tools::tool_file_name("ffmpeg");
  for (const tools::ToolDialogFilter& filter : tools::tool_dialog_filters("ffmpeg")) {
    request.filters.push_back({filter.name, filter.patterns});
  }
  const std::optional<std::string> chosen = _dialogs.ask_file(*root, request);
  if (!chosen) return;
  const fs::path ffmpeg = platform::path_from_utf8(*chosen);
  ffmpeg_path.store(ffmpeg);
  ffprobe_path.store(tools::ffprobe_for(ffmpeg));
  _load_duration_async();
  _load_waveform_async();
  _refresh_buttons();
}

void App::_load_duration_async() {
  // Whatever happens below, no probe started before this one shows its
  // result: a slow probe of an earlier input would show the wrong length.
  const std::uint64_t generation = _shared->probe_generation.next();
  const std::string input = std::string(tools::trim_white_space(input_var.get()));
  if (input.empty()) return _set_duration(std::nullopt);
  const ToolLocation ffprobe = ffprobe_path.load();
  if (!ffprobe || !platform::path_exists(*ffprobe)) return _set_duration(std::nullopt);
  const fs::path input_path = platform::path_from_utf8(input);
  if (!platform::path_exists(input_path)) return _set_duration(std::nullopt);

  const auto duration = std::make_shared<std::optional<double>>();
  _start_job({
      .quiet = true,  // a failure just leaves the sliders without a duration
      .latest = {&_shared->probe_generation, generation},
      .work =
          [shared = _shared, input_path, duration] {
            const ToolLocation tool = shared->ffprobe_path.load();
            if (!tool) return;
            *duration = tools::probe_duration_seconds(
                *tool, input_path, [&](const auto& run) { shared->tool_runs.add(run); });
          },
      .restored =
          [this, input, duration] {
            _set_duration_of(input, *duration);
            _trust_decoded_length();
            // Shown beside "Parar", out of the keyboard's way: a screen
            // reader hears it when it arrives.
            if (duration_seconds) root->announce(duration_var.get());
          },
  });
}

}  // namespace quillmere::ui
