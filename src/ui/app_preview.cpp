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
#include "tools/air_level.h"
#include "tools/ffmpeg_command.h"
#include "tools/text_util.h"
#include "ui/app.h"

namespace quillmere::ui {

namespace fs = std::filesystem;

namespace {

constexpr int kPreviewRate = 44100;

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

// What the options for the air ask of a preview: it plays what "Converter"
// would write, measured at the format's rate as the conversion measures.
struct AirOptions {
  bool normalize = false;
  bool trim_silence = false;
  int measure_rate = 0;
};

// Renders the cut into a new preview file and starts its sound. `workdir`
// is set to the render's own folder as soon as it is made, so that it can be
// removed whatever happens.
void render_and_play(const PreviewRun& run, const fs::path& input_path, std::optional<double> start,
                     std::optional<double> end, const AirOptions& air, fs::path& workdir) {
  AppShared& shared = *run.shared;
  platform::ensure_sound_available();
  const fs::path log_dir = core::_log_dir();
  const fs::path wav = platform::create_unique_file(log_dir, "previa_", ".wav");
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
  std::optional<double> gain_db;
  if (air.normalize || air.trim_silence) {
    const tools::LevelMeter meter =
        tools::measure_level(*tool, input_path, air.measure_rate, start, end, track);
    run.if_current([&] { shared.preview_proc.store(nullptr); });
    const tools::AirCut cut = tools::air_cut(meter, air.measure_rate, start.value_or(0.0),
                                             air.normalize, air.trim_silence);
    start = cut.start;
    end = cut.end;
    if (air.normalize) gain_db = cut.gain_db;
  }
  // ffmpeg writes into a folder made fresh for this render, which nothing
  // else can have planted a link in; the finished render then takes the
  // preview file's name.
  workdir = platform::create_unique_dir(log_dir, "previa_", ".tmp");
  const fs::path render = workdir / "previa.wav";
  const auto child = platform::ChildProcess::start(
      tools::build_ffmpeg_command(*tool, input_path, render, kPreviewRate, start, end, gain_db));
  track(child);
  const platform::ProcessResult result = child->wait();
  run.if_current([&] { shared.preview_proc.store(nullptr); });
  if (result.exit_code != 0) {
    std::string message = std::string(tools::trim_white_space(result.err));
    if (message.empty()) message = std::string(tools::trim_white_space(result.out));
    if (message.empty()) message = "Falha ao reproduzir.";
    throw Error(message);
  }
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

  const std::optional<Cut> cut = _checked_cut();
  if (!cut) return;

  PreviewRun run{_shared};
  run.generation = _shared->preview_generation.next([&] {
    preview_busy.store(true);
    preview_active.store(false);
  });
  const AirOptions air{normalize_var.get(), trim_silence_var.get(), _selected_preset().sample_rate};
  const auto workdir = std::make_shared<fs::path>();
  _start_job({
      .work = [run, input_path, cut = *cut, air,
               workdir] { render_and_play(run, input_path, cut.start, cut.end, air, *workdir); },
      .fallback = "Falha ao reproduzir.",
      .failed = [run] { run.if_current([&] { run.shared->preview_active.store(false); }); },
      .tidy =
          [run, workdir] {
            if (!workdir->empty()) platform::remove_tree_quietly(*workdir);
            run.if_current([&] { run.shared->preview_busy.store(false); });
          },
  });
}

}  // namespace quillmere::ui
