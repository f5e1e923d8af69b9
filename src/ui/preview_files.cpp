#include "ui/preview_files.h"

#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/process_presence.h"

namespace quillmere::ui {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStart = "previa_";
constexpr std::size_t kTagDigits = 16;

bool only_of(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

struct PreviewName {
  bool folder = false;             // a render folder, not a preview file
  std::optional<long> process_id;  // none in the names of earlier versions
};

// What a name of the program's own form says; none for any other name.
std::optional<PreviewName> read_name(std::string_view name) {
  if (!name.starts_with(kStart)) return std::nullopt;
  name.remove_prefix(kStart.size());
  PreviewName read;
  if (name.ends_with(".tmp")) {
    read.folder = true;
  } else if (!name.ends_with(".wav")) {
    return std::nullopt;
  }
  name.remove_suffix(4);
  if (name.size() < kTagDigits) return std::nullopt;
  const std::string_view tag = name.substr(name.size() - kTagDigits);
  if (!only_of(tag, "0123456789abcdef")) return std::nullopt;
  name.remove_suffix(kTagDigits);
  if (name.empty()) return read;
  if (!name.ends_with('_')) return std::nullopt;
  name.remove_suffix(1);
  // A process id, with no sign and no leading zero.
  if (!only_of(name, "0123456789") || name.front() == '0' || name.size() > 9) return std::nullopt;
  read.process_id = std::stol(std::string(name));
  return read;
}

}  // namespace

std::string preview_name_prefix() {
  return std::string(kStart) + std::to_string(platform::current_process_id()) + "_";
}

void sweep_stale_previews(const fs::path& log_dir) noexcept {
  try {
    std::vector<fs::path> stale;
    std::error_code error;
    for (fs::directory_iterator it(log_dir, error), end; !error && it != end; it.increment(error)) {
      const std::optional<PreviewName> read =
          read_name(platform::path_to_utf8(it->path().filename()));
      if (!read) continue;
      if (read->process_id && platform::process_exists(*read->process_id)) continue;
      const platform::EntryKind wanted =
          read->folder ? platform::EntryKind::directory : platform::EntryKind::regular_file;
      if (platform::entry_kind(it->path()) == wanted) stale.push_back(it->path());
    }
    for (const fs::path& path : stale) {
      if (platform::entry_kind(path) == platform::EntryKind::directory) {
        platform::remove_tree_quietly(path);
      } else {
        fs::remove(path, error);
      }
    }
  } catch (...) {
    // A folder that cannot be read keeps what it holds.
  }
}

}  // namespace quillmere::ui
