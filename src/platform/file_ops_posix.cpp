#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/file_attributes.h"
#include "platform/file_ops.h"
#include "platform/file_ops_internal.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace quillmere::platform {

namespace {

std::string quoted(const fs::path& path) {
  return "\"" + path_to_utf8(path) + "\"";
}
std::string reason(int err) {
  return errno_text(err);
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void remove_entry_at(int parent_fd, const char* name);

// Removes everything in the open folder `dir_fd`. The names are read first
// and the listing closed, so only one descriptor per level stays open.
void empty_dir_at(int dir_fd) {
  std::vector<std::string> names;
  {
    const int list_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (list_fd < 0) return;
    DIR* listing = ::fdopendir(list_fd);
    if (listing == nullptr) {
      ::close(list_fd);
      return;
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
  }
  for (const std::string& name : names) remove_entry_at(dir_fd, name.c_str());
}

// Removes the entry `name` of the folder `parent_fd`, looked at without
// following it: a link is unlinked as itself. A folder is opened relative to
// its parent with O_NOFOLLOW, so one swapped for a link after the look is
// not entered either.
void remove_entry_at(int parent_fd, const char* name) {
  struct stat st {};
  if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlinkat(parent_fd, name, 0);
    return;
  }
  {
    const Descriptor dir(::openat(parent_fd, name, kDirOpenFlags));
    if (dir.get() >= 0) empty_dir_at(dir.get());
  }
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno == ENOTDIR) {
    ::unlinkat(parent_fd, name, 0);
  }
}

}  // namespace

void remove_tree_quietly(const fs::path& dir) noexcept {
  try {
    const fs::path target = without_trailing_separator(dir);
    if (!target.has_filename()) return;
    // The folders above are taken as named; only the entry itself and what
    // lies below it are never followed.
    const fs::path parent = target.parent_path();
    const Descriptor parent_fd(
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent_fd.get() < 0) return;
    remove_entry_at(parent_fd.get(), target.filename().c_str());
  } catch (...) {
  }
}

bool same_file(const fs::path& a, const fs::path& b) noexcept {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

namespace {

// The text of the link at `path`; none when it cannot be read.
std::optional<std::string> read_link(const fs::path& path) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// How many links one name may go through, as the system allows (SYMLOOP_MAX
// on Linux).
constexpr int kMaxLinkHops = 40;

}  // namespace

std::optional<fs::path> link_destination(const fs::path& path) {
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return path;
  struct stat reached {};
  if (::stat(path.c_str(), &reached) == 0) {
    // The system names what the links lead to; a link it keeps to a pipe,
    // a terminal or a deleted file (in /proc) leads to something whose name
    // is not its path, which the look at that name shows.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    fs::path named(resolved);
    std::free(resolved);
    struct stat there {};
    if (::stat(named.c_str(), &there) != 0 || there.st_dev != reached.st_dev ||
        there.st_ino != reached.st_ino) {
      return std::nullopt;
    }
    return named;
  }
  if (errno != ENOENT) return std::nullopt;  // a loop, or no way through
  // A link to nothing: each link's text in turn names the next entry, the
  // last of them the file to be made.
  fs::path at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    const std::optional<std::string> text = read_link(at);
    if (!text) return std::nullopt;
    const fs::path next(*text);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return std::nullopt;
}

std::optional<fs::path> resolved_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  fs::path named(resolved);
  std::free(resolved);
  return named;
}

AliasKind make_alias(const fs::path& alias, const fs::path& target) {
  const fs::path folder = make_absolute(alias).lexically_normal().parent_path();
  const fs::path text = make_absolute(target).lexically_normal().lexically_relative(folder);
  if (text.empty()) {
    throw Error("Não foi possível criar o link " + quoted(alias) + " para " + quoted(target) +
                ": não há caminho relativo entre os dois.");
  }
  // symlink() makes nothing where a name is taken, so the temporary name
  // is exclusively ours.
  fs::path temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = temporary_name_beside(alias);
    if (::symlink(text.c_str(), temporary.c_str()) == 0) break;
    const int err = errno;
    if (err != EEXIST || attempt >= 100) {
      throw Error("Não foi possível criar o link " + quoted(alias) + ": " + reason(err));
    }
  }
  // rename() replaces a link at `alias` itself, never what it leads to.
  if (::rename(temporary.c_str(), alias.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    throw Error("Não foi possível criar o link " + quoted(alias) + ": " + reason(err));
  }
  return AliasKind::link;
}

EntryKind entry_kind(const fs::path& path) noexcept {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::missing;
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  if (S_ISDIR(st.st_mode)) return EntryKind::directory;
  if (S_ISREG(st.st_mode)) return EntryKind::regular_file;
  return EntryKind::other;
}

void copy_contents_and_times(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) {
    throw Error("Não foi possível copiar " + quoted(from) + ": " + reason(errno));
  }
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    throw Error("Não foi possível copiar " + quoted(from) + " para " + quoted(to) + ": " +
                error_code_text(ec));
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) {
    throw Error("Não foi possível ajustar as datas de " + quoted(to) + ": " + reason(errno));
  }
}

OutputFile::OutputFile(const fs::path& path) : path_(path), handle_(-1) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw Error("Não foi possível criar " + quoted(path) + ": " + reason(errno));
  handle_ = fd;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void OutputFile::write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(static_cast<int>(handle_), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("Não foi possível gravar " + quoted(path_) + ": " + reason(errno));
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OutputFile::close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0) {
    throw Error("Não foi possível gravar " + quoted(path_) + ": " + reason(errno));
  }
}

InputFile::InputFile(const fs::path& path) : path_(path), handle_(-1) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("Não foi possível abrir " + quoted(path) + ": " + reason(errno));
  handle_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    handle_ = -1;
    throw Error("Não foi possível abrir " + quoted(path) + ": não é um arquivo comum.");
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void InputFile::read_at(std::uint64_t offset, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(static_cast<int>(handle_), p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("Não foi possível ler " + quoted(path_) + ": " + reason(errno));
    }
    if (n == 0) throw Error("O arquivo " + quoted(path_) + " terminou antes do esperado.");
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

}  // namespace quillmere::platform

namespace quillmere::platform {

bool create_new_file(const fs::path& path) {
  // O_EXCL with O_CREAT fails on anything already there, a dangling link
  // included: nothing is followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  throw Error("Não foi possível criar " + quoted(path) + ": " + reason(errno));
}

bool create_new_file_for(const fs::path& path, const fs::path& target) {
  // Created as any new file is (0666 less the umask), so that a new clip is
  // readable by others as other new files are.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw Error("Não foi possível criar " + quoted(path) + ": " + reason(errno));
  }
  const Descriptor file(fd);
  // A file to be replaced passes its permissions on.
  struct stat earlier {};
  if (::lstat(target.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode) &&
      ::fchmod(fd, earlier.st_mode & 0777) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    throw Error("Não foi possível ajustar as permissões de " + quoted(path) + ": " + reason(err));
  }
  return true;
}

bool create_new_dir(const fs::path& dir) {
  // mkdir fails on anything already there, a dangling link included.
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == EEXIST) return false;
    throw Error("Não foi possível criar a pasta " + quoted(dir) + ": " + reason(errno));
  }
  // Someone able to write in the parent could have put something else in
  // its place since; O_NOFOLLOW refuses a link.
  const Descriptor fd(::open(dir.c_str(), kDirOpenFlags));
  if (fd.get() < 0 && errno != ELOOP && errno != ENOTDIR) {
    throw Error("Não foi possível abrir a pasta " + quoted(dir) + ": " + reason(errno));
  }
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw Error("Não foi possível criar a pasta " + quoted(dir) +
                ": em seu lugar apareceu um link ou algo que não é uma pasta.");
  }
  return true;
}

void replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throw Error("Não foi possível substituir " + quoted(to) + ": " + reason(errno));
  }
}

bool has_read_only_attribute(const fs::path&) noexcept {
  return false;
}

}  // namespace quillmere::platform
