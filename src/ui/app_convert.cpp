// The conversion: checks on the GUI thread, then ffmpeg in a worker that
// reaches the window only through posted closures.
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/gui/dialogs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tools/ffmpeg_command.h"
#include "tools/native_path.h"
#include "tools/text_util.h"
#include "ui/app.h"

namespace quillmere::ui {

namespace fs = std::filesystem;

void App::_box(bool error, const std::string& title, const std::string& text) {
  using Kind = gui::MessageBoxRequest::Kind;
  gui::show_message(*root, {error ? Kind::error : Kind::info, title, text});
}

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

  std::optional<double> trim_start, trim_end;
  if (duration_seconds) {
    const double start = trim_start_var.get();
    const double end = trim_end_var.get();
    if (!(end > start)) {
      return _box(true, "Erro", "Corte inválido: o fim precisa ser maior que o início.");
    }
    trim_start = start;
    trim_end = end;
  }
  _stop_audio();

  const fs::path output_path = platform::path_from_utf8(output);
  if (output_path.has_parent_path()) platform::make_dirs(output_path.parent_path());
  const std::vector<std::string> argv = tools::build_ffmpeg_command(
      *ffmpeg, input_path, output_path, preset.sample_rate, trim_start, trim_end);

  _job_running = true;
  _refresh_buttons();
  std::thread worker([this, post = root->poster(), argv, output_path] {
    post([this] {
      _set_busy(true);
      progress->set_indeterminate();
      progress->start(8);
    });
    try {
      const platform::ProcessResult result = platform::run_hidden(argv);
      if (result.exit_code != 0) {
        std::string message = std::string(tools::trim_white_space(result.err));
        if (message.empty()) message = "Falha ao converter.";
        throw Error(message);
      }
      const std::string text = "Convertido com sucesso:\n" + tools::native_path_text(output_path);
      post([this, text] { _box(false, "OK", text); });
    } catch (const std::exception& e) {
      const std::string text = e.what();
      post([this, text] { _box(true, "Erro", text); });
    }
    post([this] {
      _end_job();
      _refresh_buttons();
    });
  });
  worker.detach();
}

}  // namespace quillmere::ui
