/*
 * Checks the named targets' clips for the given sample rate, and optionally which clips of a
 * reference folder are present, writing each finding to standard output as it is found. Targets
 * and the reference are validated first, so a usage error stops the run before any line is
 * written. A closing line gives the counts, and the exit status is 1 only when some error was
 * found.
 */
#include "cli/verify.h"

#include <filesystem>
#include <optional>

#include "cli/options.h"
#include "cli/report_output.h"
#include "clips/pack_check.h"
#include "core/build_info.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "tools/native_path.h"

namespace fs = std::filesystem;

namespace quillmere::cli {

namespace {

// Any severity other than erro is written as "aviso".
const char* severity_text(clips::Severity severity) {
  return severity == clips::Severity::erro ? "erro" : "aviso";
}

}  // namespace

int run_verify(const Options& options) {
  // followed_kind follows links, so a link to a folder is accepted as the reference.
  if (options.reference &&
      platform::followed_kind(*options.reference) != platform::EntryKind::directory) {
    throw UsageError("A pasta de referência não existe ou não é uma pasta: " +
                     tools::native_path_text(*options.reference) +
                     "\nUse --help para ver as opções.");
  }
  // Every target is checked before any is read, so one missing target refuses the whole run.
  for (const std::string& target : options.inputs) {
    if (platform::entry_kind(platform::path_from_utf8(target)) == platform::EntryKind::missing) {
      throw UsageError("ALVO não existe: " + target + "\nUse --help para ver as opções.");
    }
  }
  std::vector<fs::path> targets;
  for (const std::string& target : options.inputs) {
    targets.push_back(platform::path_from_utf8(target));
  }
  // Each line goes out as soon as it is found: a long check shows its
  // progress, and nothing is held in memory for the end.
  const clips::PackCheckSummary summary = clips::check_pack(
      targets, options.sample_rate, options.reference,
      [](const fs::path& path, const clips::Finding& finding) {
        write_report(tools::native_path_text(path) + ": " + severity_text(finding.severity) + ": " +
                     finding.reason + "\n");
      });
  std::string last = "Arquivos lidos: " + std::to_string(summary.files_read) +
                     ", erros: " + std::to_string(summary.erros) +
                     ", avisos: " + std::to_string(summary.avisos);
  if (options.reference) {
    last += ", clipes da referência presentes: " + std::to_string(summary.reference_present) +
            " de " + std::to_string(summary.reference_total);
  }
  write_report(last + "\n");
  // Warnings alone leave the status at 0.
  return summary.erros > 0 ? 1 : 0;
}

}  // namespace quillmere::cli
