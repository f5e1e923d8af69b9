// The conversion: checks on the GUI thread, then the verified conversion in
// a worker that reaches the window only through posted closures.
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/gui/dialogs.h"
#include "platform/paths.h"
#include "tools/native_path.h"
#include "tools/output_target.h"
#include "tools/text_util.h"
#include "tools/verified_conversion.h"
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
  std::optional<tools::ExpectedLength> expected;
  if (duration_seconds) {
    const double start = trim_start_var.get();
    const double end = trim_end_var.get();
    if (!(end > start)) {
      return _box(true, "Erro", "Corte inválido: o fim precisa ser maior que o início.");
    }
    trim_start = start;
    trim_end = end;
    expected = tools::ExpectedLength{end - start, end >= *duration_seconds};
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
  const tools::Conversion conversion{*ffmpeg,    input_path, output_path, preset.sample_rate,
                                     trim_start, trim_end,   expected};

  _job_running = true;
  _refresh_buttons();
  std::thread worker([this, post = root->poster(), conversion] {
    post([this] {
      _set_busy(true);
      progress->set_indeterminate();
      progress->start(8);
    });
    std::string failure;
    try {
      tools::convert_verified(conversion);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "Falha ao converter.";
    }
    if (failure.empty()) {
      const std::string text =
          "Convertido com sucesso:\n" + tools::native_path_text(conversion.output);
      post([this, text] { _box(false, "OK", text); });
    } else {
      post([this, failure] { _box(true, "Erro", failure); });
    }
    post([this] {
      _end_job();
      _refresh_buttons();
    });
  });
  worker.detach();
}

}  // namespace quillmere::ui
