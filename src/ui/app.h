// The program's one window: every widget, the values they are bound to, the
// tool locations, the probed duration and the state of the preview. App owns
// its window rather than being one.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gui/dialogs.h"
#include "gui/widgets.h"
#include "platform/platform_facts.h"
#include "platform/process.h"
#include "tools/tool_runs.h"
#include "tools/waveform_envelope.h"
#include "ui/cut_handle.h"
#include "ui/generation.h"
#include "ui/job_workers.h"
#include "ui/made_paths.h"
#include "ui/presets.h"
#include "ui/shared_field.h"

namespace quillmere::ui {

using ToolLocation = std::optional<std::filesystem::path>;

// The archive "Baixar ffmpeg" fetches holds Windows programs: elsewhere the
// package manager is the way to get ffmpeg, and the button is not shown.
inline constexpr bool kDownloadOffered = platform::kWindows;

// The state App shares with its worker threads. Each worker holds its own
// reference to it, so a worker that is still running when the window has
// gone (the program is ending) touches nothing that has been freed; the
// window itself it reaches only by post, which is dropped by then.
struct AppShared {
  SharedField<ToolLocation> ffmpeg_path;
  SharedField<ToolLocation> ffprobe_path;
  SharedField<std::shared_ptr<platform::ChildProcess>> preview_proc;
  SharedField<std::optional<std::filesystem::path>> preview_wav_path;
  std::atomic<bool> preview_busy{false};
  std::atomic<bool> preview_active{false};

  // Each accepted press of "Play" is a new generation, and each stop ends
  // one. A worker whose generation is no longer current never starts its
  // sound and never writes the preview fields, which by then belong to a
  // later preview (or to nobody).
  Generation preview_generation;

  // Each chosen input (and each newly chosen ffmpeg) starts a new duration
  // probe and a new decode of the waveform; only the latest of each may
  // show its result. The decode's run is kept so that a newer input ends it.
  Generation probe_generation;
  Generation envelope_generation;
  SharedField<std::shared_ptr<platform::ChildProcess>> envelope_proc;

  // Every tool the window starts, whatever the job, ended when it closes.
  tools::ToolRuns tool_runs;

  // Set once the window has closed: a job still running then stops before
  // its next step and saves, installs or plays nothing.
  std::atomic<bool> closing{false};
  // The jobs' workers still running, which closing waits for.
  JobWorkers workers;
  // Folders made by jobs and not yet removed by them.
  MadePaths made;
};

class App {
 private:
  // First, so that the fields below can name its parts.
  std::shared_ptr<AppShared> _shared = std::make_shared<AppShared>();
  // Who answers the file dialogs and shows the boxes.
  gui::Dialogs& _dialogs;

 public:
  // With the system's own dialogs and boxes.
  App();
  // With `dialogs` answering the file dialogs and showing the boxes; they
  // outlive the App.
  explicit App(gui::Dialogs& dialogs);
  // As closing the window: see run().
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the event loop until the window is closed, then ends every tool
  // run the window started (a probe, a decode, a measure, a render, a
  // conversion) and every job with them, and returns once the jobs have
  // removed what they were writing: nothing the window made outlives it.
  // No box shows after the close.
  void run();

  // From any thread: runs `closure` on the GUI thread, in post order.
  void post(std::function<void()> closure);

  // Fields, in the order the constructor sets them up.
  std::unique_ptr<gui::Window> root;
  gui::ObservableText input_var;
  gui::ObservableText output_var;
  gui::ObservableText preset_var;
  SharedField<ToolLocation>& ffmpeg_path;
  gui::ObservableText ffmpeg_var;
  SharedField<ToolLocation>& ffprobe_path;
  std::optional<double> duration_seconds;
  // The input whose length duration_seconds is (the entry's text, trimmed,
  // as it was when the length was asked for); none with no duration.
  std::optional<std::string> duration_input;
  gui::ObservableText duration_var;
  gui::ObservableNumber trim_start_var;
  gui::ObservableNumber trim_end_var;
  gui::ObservableText trim_start_text;
  gui::ObservableText trim_end_text;
  // Clips right for the air: both off at start, the program keeps no
  // settings; when one is on, a cut is measured before it is written.
  gui::ObservableFlag normalize_var{false};
  gui::ObservableFlag trim_silence_var{false};
  // The current input's envelope, once decoded.
  std::optional<tools::Envelope> envelope;
  SharedField<std::shared_ptr<platform::ChildProcess>>& preview_proc = _shared->preview_proc;
  SharedField<std::optional<std::filesystem::path>>& preview_wav_path = _shared->preview_wav_path;
  std::atomic<bool>& preview_busy = _shared->preview_busy;
  std::atomic<bool>& preview_active = _shared->preview_active;
  SharedField<std::shared_ptr<platform::ChildProcess>>& envelope_proc = _shared->envelope_proc;

  // Where "Baixar ffmpeg" fetches the archive: the build's address, which
  // tests point at their local server.
  std::string ffmpeg_download_url;

  // The widgets App changes after building them, in the order of creation.
  gui::Entry* input_entry = nullptr;
  gui::Button* play_button = nullptr;
  gui::Button* stop_button = nullptr;
  gui::Slider* trim_start_scale = nullptr;
  gui::Label* trim_start_value = nullptr;
  gui::Slider* trim_end_scale = nullptr;
  gui::Label* trim_end_value = nullptr;
  gui::Waveform* waveform = nullptr;
  gui::Combo* preset_combo = nullptr;
  gui::CheckBox* normalize_check = nullptr;
  gui::CheckBox* trim_silence_check = nullptr;
  gui::Entry* output_entry = nullptr;
  gui::Button* download_button = nullptr;
  gui::ProgressBar* progress = nullptr;
  gui::Button* convert_button = nullptr;

  void _build_ui();
  void _ensure_window_fits();
  // The same with a given screen size, for tests of small screens.
  void _ensure_window_fits(gui::Size screen);
  std::string _ffmpeg_status_text() const;
  void _set_busy(bool busy);
  void _refresh_buttons();
  const Preset& _selected_preset() const;
  void _set_duration(std::optional<double> duration);
  void _on_trim_change(double ignored = 0.0);
  void _stop_audio();
  // _stop_audio without touching the window: also once it has closed.
  void _end_preview();

  // Choosing the files and loading the duration.
  void _pick_input();
  void _auto_fill_output();
  void _pick_output();
  void _pick_ffmpeg();
  void _load_duration_async();
  // Takes a file as the input, as "Procurar..." and a drop on the window do.
  void _take_input(const std::string& path);
  // Decodes the input's envelope in the background; a newer call ends an
  // older decode and discards its result.
  void _load_waveform_async();
  // Ends the decode under way, if any, and discards its result; returns
  // the generation a new decode may use.
  std::uint64_t _end_waveform_decode();
  // The strip as the duration, the envelope and the cut now stand.
  void _show_waveform();
  // The cut on the strip, and in words for a screen reader ("corte de 00:11
  // a 01:11 de 01:23"), nothing while the duration is unknown.
  void _show_cut(double start, double end);
  // A press (`pressed`) or drag on the strip at `at` seconds: the press
  // takes the nearer end of the cut, the drag moves it as its slider would.
  void _on_waveform_pointer(double at, bool pressed);

  // The conversion.
  void _convert();

  // The preview.
  void _play_audio();

  // Fetching ffmpeg (offered in the Windows build).
  void _download_ffmpeg();

 private:
  // What closing the window does, once, from run() or the destructor.
  void _close_down();

  // Shows a box now (GUI thread).
  void _box(bool error, const std::string& title, const std::string& text);

  // The cut the sliders select. Without a known duration it is the whole
  // input (no start, no end). A cut whose end is not after its start, or
  // either of whose ends is not a number, is refused: the "Erro" box shows
  // and nothing is returned.
  struct Cut {
    std::optional<double> start;
    std::optional<double> end;
  };
  std::optional<Cut> _checked_cut(const std::string& input);

  // The duration for `input` (the entry's text, trimmed, as it was when its
  // length was asked for): _set_duration, with the window remembering whose
  // length it shows. A length for another input than the one shown is a
  // first length: the cut becomes the whole of it.
  void _set_duration_of(const std::string& input, std::optional<double> duration);
  // Once the input shown has been decoded, its decoded length is the
  // duration when the probe's differs from it.
  void _trust_decoded_length();

  // The input whose envelope the window holds; none until one is decoded.
  std::optional<std::string> _envelope_input;

  // A conversion or download has been accepted and has not yet restored the
  // window: no second job may start, and the buttons that start one stay
  // off whatever a chooser's refresh says, since two runs writing one file,
  // or a download replacing the ffmpeg a run is using, would corrupt data.
  bool _job_running = false;

  // The end of the cut that a press on the strip took, for the drag.
  CutHandle _dragged = CutHandle::start;

  // A background job, from its acceptance to the restored window; the
  // conversion, the download, the preview, the duration probe and the
  // waveform's decode all run as one.
  struct Job {
    // How the window shows the job: busy, with the bar moving (the
    // conversion) or filling by percent (the download); or left as it is
    // (the preview, the probe and the decode, which are no jobs in the
    // _job_running sense).
    enum class Display { unchanged, moving_bar, percent_bar } display = Display::unchanged;
    // A job the user did not ask for by itself (the probe, the decode): a
    // failure shows no box, and neither its start nor its end refreshes the
    // buttons.
    bool quiet = false;
    // For a request of which only the latest counts (the probe, the
    // decode): its kind and the number it took. The restoring steps are
    // left out once a newer request of the kind has come.
    struct Latest {
      Generation* kind = nullptr;
      std::uint64_t number = 0;
    } latest = {};
    // On the worker; a failure is thrown.
    std::function<void()> work = {};
    // The "Erro" box's text for a failure that carries no text of its own.
    std::string fallback = {};
    // On the worker, after a failure and before its box is posted.
    std::function<void()> failed = {};
    // On the worker, after the work whatever its outcome.
    std::function<void()> tidy = {};
    // Posted with the restoring steps, before the buttons' refresh; for a
    // request of which only the latest counts, only while it still is.
    std::function<void()> restored = {};
  };
  // Accepts `job` and starts its worker, which posts the busy state first,
  // then one "Erro" box for a failure of any kind (none for a quiet job),
  // and last the restoring steps and the buttons' refresh.
  void _start_job(Job job);
  // The restoring steps that close a conversion or download: the bar
  // stopped, determinate and empty, the busy state left, the job over.
  void _end_job();
};

}  // namespace quillmere::ui
