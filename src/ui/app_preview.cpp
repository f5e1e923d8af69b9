// The preview: the cut rendered by ffmpeg into a new WAV file in the log
// folder, then played in the background.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/directories.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "tools/preview_render.h"
#include "tools/text_util.h"
#include "ui/app.h"
#include "ui/preview_files.h"

namespace quillmere::ui {

namespace fs = std::filesystem;

namespace {

// One accepted press of "Play", as its worker sees it.
struct PreviewRun {
  std::shared_ptr<AppShared> shared;
  std::uint64_t generation = 0;

  // Runs `write` only while this preview is still the current one.
  template <class Write>
  bool if_current(Write write) const {
    return shared->preview_generation.if_current(generation, write);
  }
};

// Renders the cut into a new preview file and starts its sound. `workdir`
// is set to the render's own folder as soon as it is made, so that it can be
// removed whatever happens.
void render_and_play(const PreviewRun& run, const fs::path& input_path, std::optional<double> start,
                     std::optional<double> end, const tools::AirOptions& air, int format_rate,
                     fs::path& workdir) {
  AppShared& shared = *run.shared;
  platform::ensure_sound_available();
  const fs::path log_dir = core::_log_dir();
  const fs::path wav = platform::create_unique_file(log_dir, preview_name_prefix(), ".wav");
  if (!run.if_current([&] { shared.preview_wav_path.store(wav); })) {
    // Stopped before anyone knew of the file: it is ours to remove.
    std::error_code not_removed;
    fs::remove(wav, not_removed);
    return;
  }
  const ToolLocation tool = shared.ffmpeg_path.load();
  if (!tool) throw Error("ffmpeg não encontrado.");
  // Each run, the measure's and the render's, is the preview's process while
  // it lasts, so that "Parar" ends it; one that starts after a stop is ended
  // here.
  const auto track = [&](const std::shared_ptr<platform::ChildProcess>& child) {
    shared.tool_runs.add(child);
    if (!run.if_current([&] { shared.preview_proc.store(child); })) child->terminate();
  };
  // ffmpeg writes into a folder made fresh for this render, which nothing
  // else can have planted a link in; the finished render then takes the
  // preview file's name.
  workdir = platform::create_unique_dir(log_dir, preview_name_prefix(), ".tmp");
  shared.made.add(workdir);
  const fs::path render = workdir / "previa.wav";
  try {
    tools::render_preview({.ffmpeg = *tool,
                           .input = input_path,
                           .output = render,
                           .trim_start = start,
                           .trim_end = end,
                           .air = air,
                           .format_rate = format_rate,
                           .on_start = track});
  } catch (...) {
    run.if_current([&] { shared.preview_proc.store(nullptr); });
    throw;
  }
  run.if_current([&] { shared.preview_proc.store(nullptr); });
  run.if_current([&] {
    platform::replace_file(render, wav);
    platform::play_sound_async(wav);
    shared.preview_active.store(true);
  });
}

}  // namespace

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

  const std::optional<Cut> cut = _checked_cut(input);
  if (!cut) return;

  PreviewRun run{_shared};
  run.generation = _shared->preview_generation.next([&] {
    preview_busy.store(true);
    preview_active.store(false);
  });
  const tools::AirOptions air{normalize_var.get(), trim_silence_var.get()};
  const int format_rate = _selected_preset().sample_rate;
  const auto workdir = std::make_shared<fs::path>();
  _start_job({
      .work =
          [run, input_path, cut = *cut, air, format_rate, workdir] {
            render_and_play(run, input_path, cut.start, cut.end, air, format_rate, *workdir);
          },
      .fallback = "Falha ao reproduzir.",
      .failed = [run] { run.if_current([&] { run.shared->preview_active.store(false); }); },
      .tidy =
          [run, workdir] {
            if (!workdir->empty()) {
              platform::remove_tree_quietly(*workdir);
              run.shared->made.forget(*workdir);
            }
            run.if_current([&] { run.shared->preview_busy.store(false); });
          },
  });
}

}  // namespace quillmere::ui
