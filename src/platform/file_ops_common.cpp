#include <system_error>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"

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

void make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    throw Error("Não foi possível criar a pasta " + quoted(dir) + ": " + ec.message());
  }
  // create_directories reports no failure when a file sits where the folder
  // should be on some systems; a later write would then fail less clearly.
  if (!fs::is_directory(dir, ec)) {
    throw Error("Não foi possível criar a pasta " + quoted(dir) +
                ": já existe um arquivo com esse nome.");
  }
}

void remove_file_if_exists(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    throw Error("Não foi possível apagar " + quoted(file) + ": " + ec.message());
  }
}

void remove_tree_quietly(const fs::path& dir) noexcept {
  try {
    std::error_code ec;
    fs::remove_all(dir, ec);
  } catch (...) {
  }
}

fs::path make_absolute(const fs::path& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) throw Error("Caminho inválido " + quoted(path) + ": " + ec.message());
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

}  // namespace quillmere::platform
