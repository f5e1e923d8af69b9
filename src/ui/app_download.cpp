// "Baixar ffmpeg": the release archive fetched and unpacked in a worker,
// the two tools installed in the tool folder beside the program.
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/directories.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "tools/ffmpeg_download.h"
#include "tools/native_path.h"
#include "tools/tool_locator.h"
#include "ui/app.h"

namespace quillmere::ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStopped = "Download interrompido.";

int whole_percent(double ratio) {
  const double percent = std::floor(ratio * 100);
  if (!(percent > 0)) return 0;
  return percent >= 100 ? 100 : static_cast<int>(percent);
}

// Fetches the archive into `download_dir` (set as soon as the folder is
// made, so that it can be removed whatever happens next; something else
// found at its name is not ours to remove) and installs the two tools in
// the tool folder beside the program, where `shared` then finds them.
void fetch_and_install(const std::string& url, const tools::ProgressCallback& progress,
                       fs::path& download_dir, AppShared& shared) {
  const fs::path writable = core::_writable_dir();
  const fs::path target = writable / "ffmpeg_download";
  const fs::path placed = tools::download_and_extract_ffmpeg(target, progress, url, [&] {
    download_dir = target;
    shared.made.add(target);
  });
  // Nothing is installed once the window has closed: the user left first.
  if (shared.closing.load()) throw Error(kStopped);
  const fs::path tool_dir = core::tool_bin_dir(writable);
  platform::make_dirs(tool_dir);
  for (const fs::path& folder : {writable / "ffmpeg", tool_dir}) {
    if (platform::entry_kind(folder) != platform::EntryKind::directory) {
      throw Error("A pasta \"" + tools::native_path_text(folder) +
                  "\" é um link ou junção para outro lugar; o ffmpeg não foi instalado.");
    }
  }
  for (const char* name : {"ffmpeg.exe", "ffprobe.exe"}) {
    const fs::path from = placed.parent_path() / name;
    // Never a half-written ffmpeg.exe in the tool folder: a copy under a
    // temporary name, then renamed over the old one.
    if (platform::path_exists(from)) platform::install_file_atomically(from, tool_dir / name);
  }
  shared.ffmpeg_path.store(tool_dir / "ffmpeg.exe");
  shared.ffprobe_path.store(tools::ffprobe_for(tool_dir / "ffmpeg.exe", "ffprobe.exe"));
}

}  // namespace

void App::_download_ffmpeg() {
  if (_job_running) return;  // this press came before the busy state did
  const ToolLocation ffmpeg = ffmpeg_path.load();
  if (ffmpeg && platform::path_exists(*ffmpeg)) return;
  if (!kDownloadOffered) {
    return _box(false, "ffmpeg",
                "O download automático do ffmpeg existe apenas na versão para Windows.\n"
                "No Linux, instale o ffmpeg pelo gerenciador de pacotes "
                "(por exemplo: sudo apt install ffmpeg) e abra o programa de novo.");
  }
  const auto download_dir = std::make_shared<fs::path>();
  _start_job({
      .display = Job::Display::percent_bar,
      .work =
          [this, shared = _shared, post = root->poster(), url = ffmpeg_download_url, download_dir] {
            const auto progress_cb = [this, shared, post](std::optional<double> ratio) {
              // Each block asks: a close ends the download at the next one.
              if (shared->closing.load()) throw Error(kStopped);
              if (!ratio) {
                post([this] {
                  progress->set_indeterminate();
                  progress->start();
                });
                return;
              }
              const int percent = whole_percent(*ratio);
              post([this, percent] {
                progress->set_determinate();
                progress->stop();
                progress->set_value(percent);
              });
            };
            fetch_and_install(url, progress_cb, *download_dir, *shared);
            post([this] { _box(false, "OK", "ffmpeg baixado e pronto para uso."); });
          },
      .fallback = "Falha ao baixar o ffmpeg.",
      .tidy =
          [shared = _shared, download_dir] {
            if (!download_dir->empty()) {
              platform::remove_tree_quietly(*download_dir);
              shared->made.forget(*download_dir);
            }
          },
      .restored = [this] { _load_duration_async(); },
  });
}

}  // namespace quillmere::ui
