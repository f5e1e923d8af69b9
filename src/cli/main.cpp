// quillmere-cli: the window's conversion for many files at once, for a
// whole sound pack or a sysop working over SSH.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/output_tree.h"
#include "cli/plan.h"
#include "cli/report_output.h"
#include "cli/runner.h"
#include "cli/verify.h"
#include "core/build_info.h"
#include "platform/console.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "tools/native_path.h"
#include "tools/tool_locator.h"

namespace quillmere::cli {
namespace {

using platform::Stream;

void say_error(const std::string& text) {
  platform::write_text(Stream::err, "quillmere-cli: " + text + "\n");
}

int run(int argc, char** argv) {
  Options options;
  Plan plan;
  std::filesystem::path ffmpeg;
  std::optional<std::filesystem::path> ffprobe;
  const std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  try {
    options = parse_options(args);
    if (options.help) {
      write_report(kHelpText);
      return 0;
    }
    if (options.version) {
      write_report(std::string("quillmere-cli ") + build_info::kVersion + "\n");
      return 0;
    }
    if (options.verify) return run_verify(options);
    if (options.ffmpeg) {
      // Judged before anything runs: a folder here would fail every file.
      const std::string shown = tools::native_path_text(*options.ffmpeg);
      switch (platform::followed_kind(*options.ffmpeg)) {
        case platform::EntryKind::regular_file:
          break;
        case platform::EntryKind::missing:
          throw UsageError("ffmpeg não encontrado em \"" + shown + "\".");
        case platform::EntryKind::directory:
          throw UsageError("--ffmpeg precisa do caminho do próprio ffmpeg, e \"" + shown +
                           "\" é uma pasta.");
        default:
          throw UsageError("--ffmpeg precisa do caminho do próprio ffmpeg, e \"" + shown +
                           "\" não é um arquivo comum.");
      }
      ffmpeg = *options.ffmpeg;
    } else if (const auto found = tools::find_ffmpeg()) {
      ffmpeg = *found;
    } else {
      throw UsageError(
          "ffmpeg não encontrado. Instale o ffmpeg ou indique-o com --ffmpeg CAMINHO.");
    }
    // A start without an end is cut up to the end the probe gives.
    if (options.start && !options.end) {
      ffprobe = tools::ffprobe_for(ffmpeg);
      if (!ffprobe) {
        throw UsageError(
            "ffprobe não encontrado: --inicio sem --fim precisa dele para saber onde cada "
            "arquivo termina. Coloque o ffprobe ao lado do ffmpeg ou informe também --fim.");
      }
    }
    plan = make_plan(options);
  } catch (const UsageError& e) {
    say_error(e.what());
    return 2;
  }
  if (plan.jobs.empty() && plan.refused.empty()) {
    // What was left out, and why, is still said: a folder whose clips are
    // all in subfolders needs --recursivo.
    if (!plan.left_out.empty()) run_plan(plan, options, ffmpeg, ffprobe);
    say_error("nenhum arquivo de áudio nas ENTRADAs.");
    return 1;
  }
  remove_stale_temporaries(plan, options);
  return run_plan(plan, options, ffmpeg, ffprobe);
}

}  // namespace
}  // namespace quillmere::cli

int main(int argc, char** argv) {
  try {
    return quillmere::cli::run(argc, argv);
  } catch (const std::exception& e) {
    quillmere::platform::write_text(quillmere::platform::Stream::err,
                                    std::string("quillmere-cli: ") + e.what() + "\n");
    return 1;
  }
}
