#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/file_ops_internal.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace quillmere::platform {

namespace {

std::string quoted(const fs::path& path) {
  return "\"" + path_to_utf8(path) + "\"";
}
std::string reason(int err) {
  return std::generic_category().message(err);
}

}  // namespace

void copy_file_with_times(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) {
    throw Error("Não foi possível copiar " + quoted(from) + " para " + quoted(to) +
                ": origem e destino são o mesmo arquivo.");
  }
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) {
    throw Error("Não foi possível copiar " + quoted(from) + ": " + reason(errno));
  }
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    throw Error("Não foi possível copiar " + quoted(from) + " para " + quoted(to) + ": " +
                ec.message());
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

void replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throw Error("Não foi possível substituir " + quoted(to) + ": " + reason(errno));
  }
}

}  // namespace quillmere::platform
