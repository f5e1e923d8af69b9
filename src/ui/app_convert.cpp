// The conversion: checks on the GUI thread, then the verified conversion in
// a worker that reaches the window only through posted closures.
#include <filesystem>
#include <optional>
#include <string>

#include "clips/shortest_clip.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "tools/native_path.h"
#include "tools/output_target.h"
#include "tools/text_util.h"
#include "tools/verified_conversion.h"
#include "ui/app.h"

namespace quillmere::ui {

namespace fs = std::filesystem;

void App::_convert() {
  if (_job_running) return;  // the running job's restoring refresh re-enables the button
  const ToolLocation ffmpeg = ffmpeg_path.load();
  if (!ffmpeg)
    return _box(true, "Erro", "ffmpeg não encontrado. Instale ou selecione o ffmpeg.exe.");
  const std::string input = std::string(tools::trim_white_space(input_var.get()));
  const std::string output = std::string(tools::trim_white_space(output_var.get()));
  const Preset& preset = _selected_preset();
  // An entry emptied after the button was enabled: the empty text would
  // name the current folder or nothing at all.
  if (input.empty()) return _box(true, "Erro", "Informe o arquivo de entrada.");
  if (output.empty()) return _box(true, "Erro", "Informe onde salvar o arquivo convertido.");
  const fs::path input_path = platform::path_from_utf8(input);
  if (!platform::path_exists(input_path))
    return _box(true, "Erro", "Arquivo de entrada não existe.");

  const std::optional<Cut> cut = _checked_cut(input);
  if (!cut) return;
  std::optional<clips::ExpectedLength> expected;
  if (duration_seconds) {
    expected = clips::ExpectedLength{*cut->end - *cut->start, *cut->end >= *duration_seconds};
  }
  const fs::path output_path = platform::path_from_utf8(output);
  try {
    tools::check_output_target(input_path, output_path);
  } catch (const Error& e) {
    return _box(true, "Erro", e.what());
  }
  _stop_audio();

  try {
    if (output_path.has_parent_path()) platform::make_dirs(output_path.parent_path());
  } catch (const Error& e) {
    return _box(true, "Erro", e.what());
  }
  tools::Conversion conversion;
  conversion.ffmpeg = *ffmpeg;
  conversion.input = input_path;
  conversion.output = output_path;
  conversion.sample_rate = preset.sample_rate;
  conversion.trim_start = cut->start;
  conversion.trim_end = cut->end;
  conversion.expected = expected;
  // The conversion's run (one, with the options for the air as well), so
  // that closing the window ends it.
  conversion.on_start = [shared = _shared](const auto& run) { shared->tool_runs.add(run); };
  // A clip finished as the window closes is not saved: the user left
  // before seeing it, and the earlier file stays as it was.
  conversion.stopped = [shared = _shared] { return shared->closing.load(); };
  conversion.air = {normalize_var.get(), trim_silence_var.get()};

  _start_job({
      .display = Job::Display::moving_bar,
      .work =
          [this, post = root->poster(), conversion] {
            const tools::ConvertedClip done = tools::convert_verified(conversion);
            std::string text =
                "Convertido com sucesso:\n" + tools::native_path_text(conversion.output);
            if (done.air) text += "\n" + tools::air_cut_summary(*done.air, conversion.air);
            if (done.completing_silence > 0) {
              text += "\n" + clips::completed_with_silence_note(conversion.sample_rate);
            }
            post([this, text] { _box(false, "OK", text); });
          },
      .fallback = "Falha ao converter.",
  });
}

}  // namespace quillmere::ui
