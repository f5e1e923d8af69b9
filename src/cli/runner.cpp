#include "cli/runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/output_tree.h"
#include "cli/report_output.h"
#include "clips/shortest_clip.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/platform_facts.h"
#include "tools/air_level.h"
#include "tools/duration_probe.h"
#include "tools/native_path.h"
#include "tools/output_target.h"
#include "tools/text_util.h"
#include "tools/tool_runs.h"
#include "tools/verified_conversion.h"

namespace fs = std::filesystem;

namespace quillmere::cli {

namespace {

using Clock = std::chrono::steady_clock;
using platform::Stream;

std::string shown(const fs::path& path) {
  return tools::native_path_text(path);
}

// A reason of several lines (ffmpeg's messages often are) indented below
// the line it belongs to.
std::string indented(const std::string& reason) {
  std::string out;
  for (const char c : reason) {
    out += c;
    if (c == '\n') out += "      ";
  }
  return out;
}

struct Outcome {
  enum Kind { converted, skipped, failed } kind;
  fs::path input;
  std::string reason;
  bool link = false;  // a link of the pack, made rather than converted
};

// Progress on standard error: one line redrawn in place on a terminal, one
// plain line per finished clip otherwise. It counts every clip the summary
// counts: the inputs refused before the run (failed from the start), the
// conversions and the pack's links.
class Progress {
 public:
  explicit Progress(std::size_t total)
      : total_(total), terminal_(platform::is_terminal(Stream::err)) {}

  void finished(const Outcome& outcome) {
    std::lock_guard lock(mutex_);
    ++done_;
    if (outcome.kind == Outcome::failed) ++failed_;
    const char* word = outcome.kind == Outcome::converted
                           ? (outcome.link ? "link feito" : "convertido")
                       : outcome.kind == Outcome::skipped ? "ignorado  "
                                                          : "falhou    ";
    const std::string what = std::string(word) + " " + shown(outcome.input) +
                             (outcome.reason.empty() ? "" : ": " + indented(outcome.reason));
    if (terminal_) {
      // A converted clip's note (its level, the silence that completed it)
      // is said nowhere else: it goes above the redrawn line. Failures and
      // skips are listed in the summary.
      if (outcome.kind == Outcome::converted && !outcome.reason.empty()) {
        platform::write_text(Stream::err, "\r\x1b[K" + what + "\n");
      }
      return redraw(false);
    }
    platform::write_text(Stream::err, "[" + std::to_string(done_) + "/" + std::to_string(total_) +
                                          "] " + what + "\n");
  }

  void start() {
    std::lock_guard lock(mutex_);
    if (terminal_) redraw(false);
  }

  // The line left on the terminal is the run's final state, with no time
  // left to wait, even when an interrupt kept some clips from starting.
  void end() {
    std::lock_guard lock(mutex_);
    if (!terminal_) return;
    redraw(true);
    platform::write_text(Stream::err, "\n");
  }

  double elapsed() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

 private:
  void redraw(bool ended) {
    const double seconds = elapsed();
    std::string line = "\r\x1b[K" + std::to_string(done_) + " de " + std::to_string(total_) +
                       " clipes, " + std::to_string(failed_) +
                       (failed_ == 1 ? " falha, " : " falhas, ") + tools::clock_text(seconds) +
                       " decorridos";
    if (!ended && done_ > 0 && done_ < total_) {
      const double left =
          seconds / static_cast<double>(done_) * static_cast<double>(total_ - done_);
      line += ", cerca de " + tools::clock_text(left) + " restantes";
    }
    platform::write_text(Stream::err, line);
  }

  std::mutex mutex_;
  const std::size_t total_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  const bool terminal_;
  const Clock::time_point started_ = Clock::now();
};

// Only a file, or a link to one, is a clip that an earlier run left; any
// other thing at the output's name fails the input, since no clip is there.
// Throws quillmere::Error for such a thing.
bool clip_exists(const Job& job) {
  const platform::EntryKind here = platform::entry_kind(job.output);
  if (here == platform::EntryKind::missing) return false;
  // A folder, a device, a pipe, or the input itself.
  tools::check_output_target(job.input, job.output);
  if (here != platform::EntryKind::link) return true;
  switch (platform::followed_kind(job.output)) {
    case platform::EntryKind::regular_file:
      return true;
    case platform::EntryKind::missing:
      throw Error("Já existe em \"" + shown(job.output) +
                  "\" um link que não aponta para nenhum arquivo. Escolha outro nome para "
                  "salvar.");
    default:
      throw Error("\"" + shown(job.output) +
                  "\" é um link para algo que não é um arquivo comum. Escolha outro nome para "
                  "salvar.");
  }
}

Outcome convert_one(const Job& job, const Options& options, const fs::path& ffmpeg,
                    const std::optional<fs::path>& ffprobe, tools::ToolRuns& running) {
  try {
    check_no_linked_folder(options, job.output);
    if (clip_exists(job) && !options.overwrite) {
      return {Outcome::skipped, job.input, "\"" + shown(job.output) + "\" já existe"};
    }
    if (job.output.has_parent_path()) platform::make_dirs(job.output.parent_path());
    tools::Conversion conversion;
    conversion.ffmpeg = ffmpeg;
    conversion.input = job.input;
    conversion.output = job.output;
    conversion.sample_rate = options.sample_rate;
    // A link at the output's name is an earlier run's mirrored alias or
    // somebody's link: either way it is replaced, and whatever it leads to
    // (another clip, a file outside the output folder) stays as it is.
    conversion.replace_link = true;
    if (options.start || options.end) {
      // A cut has both ends. Without --fim it runs to the end the probe
      // gives, as the window's cut does when its end is at the right.
      const double start = options.start.value_or(0.0);
      double end = 0;
      if (options.end) {
        end = *options.end;
      } else {
        // Absolute, so that a name that starts with "-" is no option to ffprobe.
        end = tools::probe_duration_seconds(ffprobe.value(), platform::make_absolute(job.input));
        if (!(end > start)) throw Error(clips::kNoSoundMessage);
      }
      conversion.trim_start = start;
      conversion.trim_end = end;
      // An input shorter than the cut simply ends sooner, and the probe's end
      // is an estimate for some inputs.
      conversion.expected = clips::ExpectedLength{end - start, true};
    }
    // The conversion's run can be ended by an interrupt while it lasts.
    conversion.on_start = [&](const std::shared_ptr<platform::ChildProcess>& started) {
      running.add(started);
    };
    conversion.air = {options.normalize, options.trim_silence};
    std::string measured;
    const tools::ConvertedClip done = tools::convert_verified(conversion);
    if (done.air) measured = tools::air_cut_summary(*done.air, conversion.air);
    if (done.completing_silence > 0) {
      if (!measured.empty()) measured += " ";
      measured += clips::completed_with_silence_note(conversion.sample_rate);
    }
    return {Outcome::converted, job.input, measured};
  } catch (const std::exception& e) {
    if (running.closed()) return {Outcome::failed, job.input, "interrompido"};
    return {Outcome::failed, job.input, e.what()};
  }
}

// A link of the pack, made once the clip it stands for is there: the
// converted clip named as the link is, through a relative link where the
// system allows one to any user, otherwise a copy.
Outcome make_link(const LinkJob& link, const Job& target, bool target_there,
                  const Options& options) {
  try {
    if (!target_there ||
        platform::followed_kind(target.output) != platform::EntryKind::regular_file) {
      return {Outcome::failed, link.input,
              "o link aponta para \"" + shown(target.input) + "\", que não foi convertido", true};
    }
    check_no_linked_folder(options, link.output);
    if (clip_exists({link.input, link.output}) && !options.overwrite) {
      return {Outcome::skipped, link.input, "\"" + shown(link.output) + "\" já existe", true};
    }
    if (link.output.has_parent_path()) platform::make_dirs(link.output.parent_path());
    platform::make_alias(link.output, target.output);
    return {Outcome::converted, link.input, "", true};
  } catch (const std::exception& e) {
    return {Outcome::failed, link.input, e.what(), true};
  }
}

// The summary on standard output: the counts, then one line for each input
// that was not converted, "  <what> PATH" with ": reason" where there is
// one. Every count is the number of its lines (the converted inputs have
// theirs in the progress), and every input met is named exactly once.
struct Summary {
  std::size_t converted = 0;
  std::size_t links_made = 0;
  std::vector<const Outcome*> failures;
  std::vector<const Outcome*> skips;
  std::vector<fs::path> not_reached;
};

std::string summary_text(const Plan& plan, const Summary& done, bool interrupted, double seconds) {
  std::string text = "Convertidos: " + std::to_string(done.converted) +
                     ", ignorados: " + std::to_string(done.skips.size()) +
                     ", falhas: " + std::to_string(plan.refused.size() + done.failures.size());
  if (!plan.links.empty()) {
    text += (platform::kWindows ? ", links (como cópias): " : ", links: ") +
            std::to_string(done.links_made);
  }
  if (!done.not_reached.empty()) {
    text += ", não iniciados: " + std::to_string(done.not_reached.size());
  }
  if (!plan.left_out.empty()) text += ", deixados de fora: " + std::to_string(plan.left_out.size());
  text += " (" + tools::clock_text(seconds) + ")\n";
  if (interrupted) text = "Interrompido.\n" + text;
  const auto line = [&](const char* what, const fs::path& input, const std::string& reason) {
    text += std::string("  ") + what + " " + shown(input);
    if (!reason.empty()) text += ": " + indented(reason);
    text += "\n";
  };
  for (const Refusal& refusal : plan.refused) line("falhou", refusal.input, refusal.reason);
  for (const Outcome* failure : done.failures) line("falhou", failure->input, failure->reason);
  for (const Outcome* skip : done.skips) line("ignorado", skip->input, skip->reason);
  for (const Refusal& left : plan.left_out) line("deixado de fora", left.input, left.reason);
  for (const fs::path& input : done.not_reached) line("não iniciado", input, "");
  return text;
}

}  // namespace

int run_plan(const Plan& plan, const Options& options, const fs::path& ffmpeg,
             const std::optional<fs::path>& ffprobe) {
  const std::size_t clips = plan.refused.size() + plan.jobs.size() + plan.links.size();
  Progress progress(clips);
  std::vector<Outcome> outcomes(plan.jobs.size());
  // Written by the workers, one element each: not a vector<bool>, whose
  // elements share bytes.
  std::vector<unsigned char> reached(plan.jobs.size(), 0);

  // An interrupt ends every ffmpeg at once; the workers then remove their
  // temporary clips. The handler waits for that (a closing console window
  // ends the process as soon as the handler returns). What it touches it
  // owns a share of, since it may come after this function has returned.
  struct Shared {
    tools::ToolRuns running;
    std::mutex mutex;
    std::condition_variable all_done;
    bool finished = false;
  };
  const auto shared = std::make_shared<Shared>();
  tools::ToolRuns& running = shared->running;
  platform::on_interrupt([shared] {
    shared->running.close();
    std::unique_lock lock(shared->mutex);
    shared->all_done.wait_for(lock, std::chrono::seconds(4), [&] { return shared->finished; });
  });

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers =
      std::min<std::size_t>(options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : cores,
                            std::max<std::size_t>(plan.jobs.size(), 1));
  std::atomic<std::size_t> next{0};
  if (clips > 0) progress.start();
  // The inputs refused before the run are clips that failed at once.
  for (const Refusal& refusal : plan.refused) {
    progress.finished({Outcome::failed, refusal.input, refusal.reason});
  }
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < plan.jobs.size();) {
        if (running.closed()) return;
        outcomes[i] = convert_one(plan.jobs[i], options, ffmpeg, ffprobe, running);
        reached[i] = 1;
        progress.finished(outcomes[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // The pack's links, each after the clip it stands for.
  std::vector<Outcome> link_outcomes;
  for (const LinkJob& link : plan.links) {
    if (running.closed()) break;
    const Outcome& target = outcomes[link.target];
    link_outcomes.push_back(make_link(link, plan.jobs[link.target],
                                      reached[link.target] && target.kind != Outcome::failed,
                                      options));
    progress.finished(link_outcomes.back());
  }
  if (clips > 0) progress.end();

  Summary done;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (!reached[i]) {
      done.not_reached.push_back(plan.jobs[i].input);
      continue;
    }
    if (outcomes[i].kind == Outcome::converted) ++done.converted;
    if (outcomes[i].kind == Outcome::skipped) done.skips.push_back(&outcomes[i]);
    if (outcomes[i].kind == Outcome::failed) done.failures.push_back(&outcomes[i]);
  }
  for (const Outcome& outcome : link_outcomes) {
    if (outcome.kind == Outcome::converted) ++done.links_made;
    if (outcome.kind == Outcome::skipped) done.skips.push_back(&outcome);
    if (outcome.kind == Outcome::failed) done.failures.push_back(&outcome);
  }
  for (std::size_t i = link_outcomes.size(); i < plan.links.size(); ++i) {
    done.not_reached.push_back(plan.links[i].input);
  }
  bool all_well = done.failures.empty() && plan.refused.empty() && done.not_reached.empty() &&
                  !running.closed();
  try {
    write_report(summary_text(plan, done, running.closed(), progress.elapsed()));
  } catch (const std::exception& e) {
    platform::write_text(Stream::err, std::string("quillmere-cli: ") + e.what() + "\n");
    all_well = false;
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
  }
  shared->all_done.notify_all();
  return all_well ? 0 : 1;
}

}  // namespace quillmere::cli
