#include "cli/output_tree.h"

#include <optional>
#include <set>
#include <string>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "tools/native_path.h"

namespace fs = std::filesystem;

namespace quillmere::cli {

namespace {

// The first folder between `output_dir` and `output` that is a link or
// junction; none when each one is a real folder or yet to be made.
std::optional<fs::path> linked_folder_below(const fs::path& output_dir, const fs::path& output) {
  const fs::path below = output.parent_path().lexically_relative(output_dir);
  if (below.empty() || below == ".") return std::nullopt;
  fs::path folder = output_dir;
  for (const fs::path& part : below) {
    folder /= part;
    switch (platform::entry_kind(folder)) {
      case platform::EntryKind::link:
        return folder;
      case platform::EntryKind::missing:
        return std::nullopt;  // it and what follows are made as real folders
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

void check_no_linked_folder(const Options& options, const fs::path& output) {
  if (!options.output_dir) return;
  if (const auto folder = linked_folder_below(*options.output_dir, output)) {
    throw Error("A pasta \"" + tools::native_path_text(*folder) +
                "\" é um link: dentro de --saida nada é gravado através de um link, que pode "
                "levar para fora dela. Troque o link por uma pasta ou escolha outra --saida.");
  }
}

void remove_stale_temporaries(const Plan& plan, const Options& options) {
  std::set<fs::path> swept;
  const auto sweep_beside = [&](const fs::path& output) {
    if (options.output_dir && linked_folder_below(*options.output_dir, output)) return;
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    if (!swept.insert(folder).second) return;
    platform::remove_stale_temporaries(folder);
  };
  for (const Job& job : plan.jobs) sweep_beside(job.output);
  for (const LinkJob& link : plan.links) sweep_beside(link.output);
}

}  // namespace quillmere::cli
