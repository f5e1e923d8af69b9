// The preview: the cut rendered by ffmpeg into a new WAV file in the log
// folder, then played in the background.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/directories.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "tools/ffmpeg_command.h"
#include "tools/text_util.h"
#include "ui/app.h"

namespace quillmere::ui {

namespace fs = std::filesystem;

namespace {
constexpr int kPreviewRate = 44100;
}

void App::_play_audio() {
  if (preview_busy.load()) return;
  if (_job_running) return;  // a conversion or download owns the tools now
  const ToolLocation ffmpeg = ffmpeg_path.load();
  if (!ffmpeg || !platform::path_exists(*ffmpeg))
    return _box(true, "Erro", "ffmpeg não encontrado.");
  const std::string input = std::string(tools::trim_white_space(input_var.get()));
  if (input.empty()) return;
  const fs::path input_path = platform::path_from_utf8(input);
  if (!platform::path_exists(input_path))
    return _box(true, "Erro", "Arquivo de entrada não existe.");
  _stop_audio();

  std::optional<double> trim_start, trim_end;
  if (duration_seconds) {
    const double start = trim_start_var.get();
    const double end = trim_end_var.get();
    if (end <= start) {
      return _box(true, "Erro", "Corte inválido: o fim precisa ser maior que o início.");
    }
    trim_start = start;
    trim_end = end;
  }

  std::uint64_t generation;
  {
    std::lock_guard lock(_shared->preview_mutex);
    generation = ++_shared->preview_generation;
    preview_busy.store(true);
    preview_active.store(false);
  }
  _refresh_buttons();

  std::thread worker([this, shared = _shared, post = root->poster(), generation, input_path,
                      trim_start, trim_end] {
    // Runs `write` only while this preview is still the current one.
    const auto if_current = [shared, generation](auto write) {
      std::lock_guard lock(shared->preview_mutex);
      if (shared->preview_generation != generation) return false;
      write();
      return true;
    };
    fs::path workdir;
    try {
      platform::ensure_sound_available();
      const fs::path log_dir = core::_log_dir();
      const fs::path wav = platform::create_unique_file(log_dir, "previa_", ".wav");
      if (!if_current([&] { shared->preview_wav_path.store(wav); })) {
        // Stopped before anyone knew of the file: it is ours to remove.
        std::error_code not_removed;
        fs::remove(wav, not_removed);
        return post([this] { _refresh_buttons(); });
      }
      const ToolLocation tool = shared->ffmpeg_path.load();
      if (!tool) throw Error("ffmpeg não encontrado.");
      // ffmpeg writes into a folder made fresh for this render, which
      // nothing else can have planted a link in; the finished render then
      // takes the preview file's name.
      workdir = platform::create_unique_dir(log_dir, "previa_", ".tmp");
      const fs::path render = workdir / "previa.wav";
      const auto child = platform::ChildProcess::start(tools::build_ffmpeg_command(
          *tool, input_path, render, kPreviewRate, trim_start, trim_end));
      // A stop that came before the render started finds no process to
      // end: the render is ended here instead.
      if (!if_current([&] { shared->preview_proc.store(child); })) child->terminate();
      const platform::ProcessResult result = child->wait();
      if_current([&] { shared->preview_proc.store(nullptr); });
      if (result.exit_code != 0) {
        std::string message = std::string(tools::trim_white_space(result.err));
        if (message.empty()) message = std::string(tools::trim_white_space(result.out));
        if (message.empty()) message = "Falha ao reproduzir.";
        throw Error(message);
      }
      if_current([&] {
        platform::replace_file(render, wav);
        platform::play_sound_async(wav);
        shared->preview_active.store(true);
      });
    } catch (const std::exception& e) {
      if_current([&] { shared->preview_active.store(false); });
      const std::string text = e.what();
      post([this, text] { _box(true, "Erro", text); });
    }
    if (!workdir.empty()) platform::remove_tree_quietly(workdir);
    if_current([&] { shared->preview_busy.store(false); });
    post([this] { _refresh_buttons(); });
  });
  worker.detach();
}

}  // namespace quillmere::ui
