// Why a file operation failed, as the user reads it: real failures of the
// program's own file operations, each with the Portuguese text of its
// cause whatever language the system speaks, and a cause outside the
// common ones with the system's own text.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"

namespace quillmere::platform {
namespace {

namespace fs = std::filesystem;

bool mounted(const fs::path& disk) {
  return fs::exists(disk / ".mounted");
}

void write_whole(const fs::path& path, std::size_t size) {
  OutputFile file(path);
  const std::string block(4096, 'x');
  for (std::size_t written = 0; written < size; written += block.size()) {
    file.write(block.data(), block.size());
  }
  file.close();
}

bool running_as_root() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() == 0;
#endif
}

TEST(FailureText, CommonCausesOfRealFailuresReadInPortuguese) {
  test::TempDir dir("falhas ção");
  const fs::path read_only_file = dir.path() / path_from_utf8("somente leitura.wav");
  test::write_file(read_only_file, "clipe");
  fs::permissions(read_only_file, fs::perms::owner_read | fs::perms::group_read);
  // The administrator may write any file (wine's Windows programs run as
  // the host's user): a folder of the kernel's own refuses new files to
  // everyone.
  const fs::path no_permission = test::running_under_wine()
                                     ? fs::path("Z:\\sys\\kernel\\quillmere.wav")
                                 : running_as_root() ? fs::path("/sys/kernel/quillmere.wav")
                                                     : read_only_file;
  const fs::path full = test::small_disk() / "cheio";
  const fs::path read_only_disk = test::small_disk() / "somente_leitura";
  const fs::path busy = dir.path() / "em uso.exe";
#ifndef _WIN32
  // A program that is running cannot be written; a copy of our own test
  // program runs for the while.
  fs::copy_file(path_from_utf8(test::test_child_path()), busy);
  fs::permissions(busy, fs::perms::owner_all);
  const auto running = ChildProcess::start({path_to_utf8(busy), "sleep", "60000"});
#endif

  struct Case {
    const char* what;
    bool applies;
    std::function<void()> fail;
    std::string cause;  // the text after the last ": "
  };
  const std::vector<Case> cases = {
      {"a missing folder", true,
       [&] { OutputFile(dir.path() / path_from_utf8("não existe") / "x.wav"); },
       "o arquivo ou a pasta não existe"},
#ifndef _WIN32
      {"a folder where none can be", true, [&] { make_dirs("/proc/nao"); },
       "o arquivo ou a pasta não existe"},
#endif
      {"no permission", true, [&] { OutputFile file(no_permission); }, "permissão negada"},
      // Wine reports a name longer than the host allows as a missing file.
      {"a name too long", true,
       [&] { OutputFile(dir.path() / path_from_utf8(std::string(300, 'n') + ".wav")); },
       test::running_under_wine() ? "o arquivo ou a pasta não existe"
                                  : "o nome ou o caminho é longo demais"},
      {"a full disk", mounted(full), [&] { write_whole(full / "grande.wav", 256 * 1024); },
       "não há espaço livre no disco"},
      // Wine reports a read-only file system as access denied.
      {"a read-only disk", mounted(read_only_disk),
       [&] { OutputFile(read_only_disk / "novo.wav"); },
       test::running_under_wine() ? "permissão negada" : "o disco só permite leitura"},
#ifdef _WIN32
      {"a file in use", true,
       [&] {
         OutputFile first(busy);
         OutputFile second(busy);
       },
       "o arquivo está em uso por outro programa"},
#else
      {"a file in use", true, [&] { OutputFile file(busy); },
       "o arquivo está em uso por outro programa"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.applies) {
      std::cout << "[ skipped ] " << c.what << ": no small file system was mounted\n";
      continue;
    }
    const std::string error = test::error_of(c.fail);
    const std::size_t colon = error.rfind(": ");
    EXPECT_NE(colon, std::string::npos) << error;
    if (colon != std::string::npos) {
      EXPECT_EQ(error.substr(colon + 2), c.cause) << error;
    }
    EXPECT_EQ(error.rfind("Não foi possível ", 0), 0u) << error;
  }
#ifndef _WIN32
  running->terminate();
  running->wait();
#endif
  fs::remove(full / "grande.wav");
}

// Any other cause keeps the system's own text, as the system words it.
TEST(FailureText, AnUncommonCauseKeepsTheSystemsText) {
  test::TempDir dir("falhas");
#ifdef _WIN32
  // A name with a character Windows refuses in names.
  const std::string error = test::error_of([&] { OutputFile(dir.path() / "a<b>.wav"); });
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, ERROR_INVALID_NAME, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  ASSERT_GT(length, 0u);
  std::wstring expected(text, length);
  LocalFree(text);
  while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r' ||
                               expected.back() == L' ' || expected.back() == L'.')) {
    expected.pop_back();
  }
  EXPECT_NE(error.find(path_to_utf8(fs::path(expected)) + " (123)"), std::string::npos) << error;
#else
  // A folder opened as a file.
  const std::string error = test::error_of([&] { OutputFile file(dir.path()); });
  EXPECT_EQ(error, "Não foi possível criar \"" + path_to_utf8(dir.path()) +
                       "\": " + std::generic_category().message(EISDIR));
#endif
}

}  // namespace
}  // namespace quillmere::platform
