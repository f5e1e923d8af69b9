// What the console program may touch where it writes: the entries at its
// outputs' names, the real folders that lead to them below --saida, and
// its own temporaries beside them. A link at an output's name is replaced,
// never written through; a folder below --saida that is a link is never
// written through either, since it may lead anywhere.
#pragma once

#include <filesystem>

#include "cli/options.h"
#include "cli/plan.h"

namespace quillmere::cli {

// Throws quillmere::Error, with the text for the user, when a folder
// between --saida and `output` is a link or junction. --saida itself is
// taken as the user named it; a folder not made yet is made as a real one.
// Without --saida (outputs beside their inputs) there is nothing to check.
void check_no_linked_folder(const Options& options, const std::filesystem::path& output);

// Removes what an earlier run, killed before it could clean up, left under
// the program's own temporary names in the folders the plan writes into:
// below --saida only through real folders, otherwise beside the inputs.
// Another run writing into one of those folders at that very moment may
// lose the clip it is making: that clip then fails, and is never reported
// as written.
void remove_stale_temporaries(const Plan& plan, const Options& options);

}  // namespace quillmere::cli
