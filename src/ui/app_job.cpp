// The life of a background job, the same for the conversion, the download
// and the preview: accepted on the GUI thread, run by a worker that reaches
// the window only through posted closures, and ended with the window
// restored, whatever way the work ended.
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
  _refresh_buttons();

  std::thread worker([this, post = root->poster(), job = std::move(job), busy] {
    if (busy) {
      post([this, display = job.display] {
        _set_busy(true);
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
      post([this, text = *failure] { _box(true, "Erro", text); });
    }
    if (job.tidy) job.tidy();
    post([this, busy, restored = job.restored] {
      if (busy) _end_job();
      if (restored) restored();
      _refresh_buttons();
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
