#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/file_ops_internal.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace quillmere::platform {

namespace {

std::string quoted(const fs::path& path) {
  return "\"" + path_to_utf8(path) + "\"";
}

// The absolute, lexically normal form without a trailing empty component,
// so that "a/b/" and "a/b" compare equal.
fs::path normal_form(const fs::path& path) {
  fs::path p = make_absolute(path).lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

}  // namespace

// Each missing folder from the outermost in, one mkdir each; a folder that
// another thread or program makes meanwhile counts as made. (The standard
// library's create_directories crashed here when two conversions made the
// same folder at once.)
void make_dirs(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty() && !fs::is_directory(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;  // a root that is no folder
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    fs::create_directory(*it, ec);
    if (fs::is_directory(*it)) continue;
    if (fs::exists(*it)) {
      throw Error("Não foi possível criar a pasta " + quoted(dir) +
                  ": já existe um arquivo com esse nome.");
    }
    throw Error("Não foi possível criar a pasta " + quoted(dir) + ": " + error_code_text(ec));
  }
}

void remove_file_if_exists(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    throw Error("Não foi possível apagar " + quoted(file) + ": " + error_code_text(ec));
  }
}

bool path_exists(const fs::path& path) noexcept {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

fs::path without_trailing_separator(const fs::path& path) {
  fs::path p = path;
  while (!p.has_filename() && p.has_relative_path()) {
    fs::path parent = p.parent_path();
    if (parent == p) break;
    p = std::move(parent);
  }
  return p;
}

void copy_file_with_times(const fs::path& from, const fs::path& to) {
  if (same_file(from, to)) {
    throw Error("Não foi possível copiar " + quoted(from) + " para " + quoted(to) +
                ": origem e destino são o mesmo arquivo.");
  }
  copy_contents_and_times(from, to);
}

void make_fresh_dir(const fs::path& dir) {
  const fs::path target = without_trailing_separator(dir);
  const auto refuse = [&] {
    throw Error("Não foi possível criar a pasta " + quoted(dir) +
                ": já existe algo com esse nome que não pôde ser apagado.");
  };
  switch (entry_kind(target)) {
    case EntryKind::missing:
      break;
    case EntryKind::directory:
      // Left by an earlier run that could not finish.
      remove_tree_quietly(target);
      break;
    default:
      // Not ours: removing a link can remove what it leads to (under wine
      // it does), and a file there is somebody's.
      refuse();
  }
  // Fails on anything there, a link to nothing included.
  if (!create_new_dir(target)) refuse();
}

fs::path make_absolute(const fs::path& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) throw Error("Caminho inválido " + quoted(path) + ": " + error_code_text(ec));
  return p;
}

bool is_within(const fs::path& root, const fs::path& path) {
  const fs::path r = normal_form(root);
  const fs::path p = normal_form(path);
  auto ri = r.begin();
  auto pi = p.begin();
  for (; ri != r.end(); ++ri, ++pi) {
    if (pi == p.end() || *ri != *pi) return false;
  }
  return true;
}

bool lies_within(const fs::path& root, const fs::path& path) {
  if (!path_exists(root)) return false;
  std::error_code ec;
  fs::path at = without_trailing_separator(fs::absolute(path, ec));
  if (ec) return false;
  // Each round resolves the longest part of `at` that exists and puts the
  // missing rest after it. A ".." in that rest steps back over a folder yet
  // to be made, and may lead into what exists again, which the next round
  // resolves in turn.
  for (int round = 0; round < 16; ++round) {
    fs::path existing = at;
    fs::path rest;
    while (!path_exists(existing)) {
      if (!existing.has_relative_path()) return false;
      rest = rest.empty() ? existing.filename() : existing.filename() / rest;
      existing = existing.parent_path();
    }
    const std::optional<fs::path> resolved = resolved_path(existing);
    if (!resolved) return false;
    if (std::none_of(rest.begin(), rest.end(), [](const fs::path& part) { return part == ".."; })) {
      for (fs::path folder = *resolved;; folder = folder.parent_path()) {
        if (same_file(folder, root)) return true;
        if (!folder.has_relative_path()) return false;
      }
    }
    at = without_trailing_separator((*resolved / rest).lexically_normal());
  }
  return false;
}

}  // namespace quillmere::platform

namespace quillmere::platform {

namespace {

// The temporary entry's name: a dot, this many hexadecimal digits, then
// kTemporaryEnd.
constexpr std::size_t kTemporaryDigits = 8;
constexpr std::string_view kTemporaryEnd = ".tmp";

// Sixteen hex digits from a source that differs between processes and
// calls; uniqueness itself comes from the exclusive create.
std::string random_tag() {
  static std::atomic<std::uint64_t> counter{0};
  std::random_device device;
  std::uint64_t bits =
      (std::uint64_t{device()} << 32) ^ device() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// A new entry in `parent` named `prefix`, a random tag and `suffix`, made by
// `create_new` (false when the name is taken: another tag is tried). `what`
// names the kind of entry in the failure.
std::filesystem::path create_unique(const std::filesystem::path& parent, const std::string& prefix,
                                    const std::string& suffix,
                                    bool (*create_new)(const std::filesystem::path&),
                                    const std::string& what) {
  for (int attempt = 0;; ++attempt) {
    const std::filesystem::path candidate = parent / path_from_utf8(prefix + random_tag() + suffix);
    if (create_new(candidate)) return candidate;
    if (attempt >= 100) {
      throw Error("Não foi possível criar " + what + " em \"" + path_to_utf8(parent) + "\".");
    }
  }
}

}  // namespace

std::filesystem::path create_unique_dir(const std::filesystem::path& parent,
                                        const std::string& prefix, const std::string& suffix) {
  return create_unique(parent, prefix, suffix, create_new_dir, "uma pasta temporária");
}

std::filesystem::path create_unique_file(const std::filesystem::path& dir,
                                         const std::string& prefix, const std::string& suffix) {
  return create_unique(dir, prefix, suffix, create_new_file, "um arquivo temporário");
}

std::filesystem::path temporary_name_beside(const std::filesystem::path& target) {
  return target.parent_path() / path_from_utf8("." + random_tag().substr(0, kTemporaryDigits) +
                                               std::string(kTemporaryEnd));
}

bool is_temporary_name(std::string_view name) {
  if (name.size() != 1 + kTemporaryDigits + kTemporaryEnd.size() || name.front() != '.' ||
      !name.ends_with(kTemporaryEnd)) {
    return false;
  }
  const std::string_view digits = name.substr(1, kTemporaryDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void remove_stale_temporaries(const std::filesystem::path& dir) noexcept {
  try {
    for (const FolderEntry& item : list_folder(dir).entries) {
      if (!is_temporary_name(path_to_utf8(item.path.filename()))) continue;
      // Looked at again, not as listed: under wine a link made on the
      // host's side lists as the file it leads to, and removing it there
      // removes that file. The Windows build makes no links of its own.
      const EntryKind kind = entry_kind(item.path);
      if (kind != EntryKind::regular_file && !(kind == EntryKind::link && !kWindows)) continue;
      std::error_code ignored;
      std::filesystem::remove(item.path, ignored);
    }
  } catch (...) {
  }
}

std::filesystem::path create_temporary_beside(const std::filesystem::path& target) {
  const std::filesystem::path dir = target.parent_path();
  for (int attempt = 0;; ++attempt) {
    const std::filesystem::path candidate = temporary_name_beside(target);
    if (create_new_file_for(candidate, target)) return candidate;
    if (attempt >= 100) {
      throw Error("Não foi possível criar um arquivo temporário em \"" + path_to_utf8(dir) + "\".");
    }
  }
}

void install_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::filesystem::path temporary = create_temporary_beside(to);
  try {
    copy_file_with_times(from, temporary);
    replace_file(temporary, to);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

}  // namespace quillmere::platform
