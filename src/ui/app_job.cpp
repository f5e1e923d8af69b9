// The life of a background job, the same for the conversion, the download,
// the preview, the duration probe and the waveform's decode: accepted on the
// GUI thread, run by a worker that reaches the window only through posted
// closures, and ended with the window restored, whatever way the work ended.
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "ui/app.h"

namespace quillmere::ui {

namespace {

// The bar's animation while a conversion runs.
constexpr int kMovingBarStepMs = 8;

}  // namespace

void App::_start_job(Job job) {
  const bool busy = job.display != Job::Display::unchanged;
  if (busy) _job_running = true;
  if (!job.quiet) _refresh_buttons();

  // Counted from before its thread starts until the thread lets go of it,
  // so that a close waits also for a worker that has not begun yet.
  JobWorkers::Token counted(std::shared_ptr<JobWorkers>(_shared, &_shared->workers));
  std::thread worker([this, counted = std::move(counted), post = root->poster(),
                      job = std::move(job), busy] {
    if (busy) {
      post([this, display = job.display] {
        _set_busy(true);
        // The bar moves without words; a screen reader hears what began.
        root->announce(display == Job::Display::moving_bar ? "Convertendo..."
                                                           : "Baixando o ffmpeg...");
        if (display == Job::Display::moving_bar) {
          progress->set_indeterminate();
          progress->start(kMovingBarStepMs);
        } else {
          progress->set_determinate();
          progress->set_value(0);
        }
      });
    }
    // Every failure ends in one box: one without a text of its own, or not
    // even a std::exception, in the job's own words.
    std::optional<std::string> failure;
    try {
      job.work();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = std::string();
    }
    if (failure) {
      if (failure->empty()) failure = job.fallback;
      if (job.failed) job.failed();
      if (!job.quiet) post([this, text = *failure] { _box(true, "Erro", text); });
    }
    if (job.tidy) job.tidy();
    // Whether the request is still the latest is asked on the GUI thread,
    // where a newer one is made: one made after this check also comes
    // after this closure. Posted closures run only while the window (and
    // so the generation it holds) is there.
    post([this, busy, quiet = job.quiet, latest = job.latest, restored = job.restored] {
      if (busy) _end_job();
      const bool current = !latest.kind || latest.kind->is_current(latest.number);
      if (restored && current) restored();
      if (!quiet) _refresh_buttons();
    });
  });
  worker.detach();
}

void App::_end_job() {
  progress->stop();
  progress->set_determinate();
  progress->set_value(0);
  _set_busy(false);
  _job_running = false;
}

}  // namespace quillmere::ui
