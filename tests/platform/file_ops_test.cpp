// Creating files and folders that must not exist yet, replacing a file in one
// step, telling files apart, and making and removing the program's own
// folders without ever following a link or junction planted in them.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "test_support.h"

namespace quillmere::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(CreateUniqueFile, MakesNewEmptyFilesWithTheGivenEnds) {
  TempDir dir("prévias");
  std::set<fs::path> made;
  for (int i = 0; i < 40; ++i) {
    const fs::path file = create_unique_file(dir.path(), "previa_", ".wav");
    EXPECT_EQ(file.parent_path(), dir.path());
    const std::string name = path_to_utf8(file.filename());
    EXPECT_EQ(name.rfind("previa_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".wav");
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_TRUE(made.insert(file).second) << "name given twice: " << name;
  }
}

TEST(CreateUniqueFile, FailsInAMissingFolder) {
  TempDir dir;
  EXPECT_THROW(create_unique_file(dir.path() / "não existe", "p", ".wav"), Error);
}

TEST(InstallFileAtomically, ReplacesTheTargetWholeWithItsTimes) {
  // Also under the longest name a file may have (255 bytes on Linux and,
  // under wine, on the host): the temporary copy's name does not grow with
  // it.
  for (const std::string& name : {std::string("ffmpeg.exe"), std::string(251, 'f') + ".exe"}) {
    SCOPED_TRACE(name);
    TempDir dir("instalação");
    const fs::path from = dir.path() / "novo.exe";
    const fs::path to = dir.path() / path_from_utf8(name);
    test::write_file(from, std::string(300000, 'n'));
    test::write_file(to, "velho");
    const auto stamp = fs::last_write_time(from) - std::chrono::hours(50);
    fs::last_write_time(from, stamp);

    install_file_atomically(from, to);
    EXPECT_EQ(test::read_file(to), std::string(300000, 'n'));
    EXPECT_EQ(fs::last_write_time(to), stamp);
    EXPECT_TRUE(fs::exists(from));
    // Nothing but the two files: no temporary copy stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  }
}

TEST(InstallFileAtomically, AFailureLeavesTheOldTargetAndNoLeftover) {
  TempDir dir;
  const fs::path to = dir.path() / "ffmpeg.exe";
  test::write_file(to, "velho");
  EXPECT_THROW(install_file_atomically(dir.path() / "sumiu.exe", to), Error);
  EXPECT_EQ(test::read_file(to), "velho");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A path from UTF-8 text, as the program builds every path.
fs::path operator""_path(const char* text, std::size_t size) {
  return path_from_utf8(std::string_view(text, size));
}

std::ptrdiff_t entry_count(const fs::path& dir) {
  return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

#ifdef _WIN32
// The mount-point form of REPARSE_DATA_BUFFER, declared here since
// windows.h leaves it out: the target in its "\??\" form, then the same for
// display, each followed by a NUL.
struct MountPointData {
  DWORD ReparseTag;
  WORD ReparseDataLength;
  WORD Reserved;
  WORD SubstituteNameOffset;
  WORD SubstituteNameLength;
  WORD PrintNameOffset;
  WORD PrintNameLength;
  WCHAR PathBuffer[1];
};

std::string error_text(const char* call) {
  return std::string(call) + " failed with error " + std::to_string(GetLastError());
}

// Makes `link` a junction to the folder `target` (which need not exist): an
// empty folder given mount-point reparse data. Returns why not on failure.
std::string make_junction(const fs::path& link, const fs::path& target) {
  const std::wstring print = fs::absolute(target).make_preferred().wstring();
  const std::wstring substitute = L"\\??\\" + print;
  const std::size_t names_size = (substitute.size() + 1 + print.size() + 1) * sizeof(WCHAR);
  std::vector<DWORD> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE / sizeof(DWORD));
  if (offsetof(MountPointData, PathBuffer) + names_size > MAXIMUM_REPARSE_DATA_BUFFER_SIZE) {
    return "the target's path is too long for a junction";
  }
  auto* data = reinterpret_cast<MountPointData*>(buffer.data());
  data->ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  data->ReparseDataLength =
      static_cast<WORD>(offsetof(MountPointData, PathBuffer) -
                        offsetof(MountPointData, SubstituteNameOffset) + names_size);
  data->SubstituteNameOffset = 0;
  data->SubstituteNameLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
  data->PrintNameOffset = static_cast<WORD>(data->SubstituteNameLength + sizeof(WCHAR));
  data->PrintNameLength = static_cast<WORD>(print.size() * sizeof(WCHAR));
  WCHAR* names = reinterpret_cast<WCHAR*>(reinterpret_cast<unsigned char*>(buffer.data()) +
                                          offsetof(MountPointData, PathBuffer));
  std::copy(substitute.begin(), substitute.end(), names);
  std::copy(print.begin(), print.end(), names + substitute.size() + 1);

  if (!CreateDirectoryW(link.c_str(), nullptr)) return error_text("CreateDirectoryW");
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return error_text("CreateFileW");
  const DWORD size =
      static_cast<DWORD>(offsetof(MountPointData, SubstituteNameOffset) + data->ReparseDataLength);
  DWORD returned = 0;
  const bool made =
      DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data, size, nullptr, 0, &returned, nullptr);
  const std::string why = made ? "" : error_text("DeviceIoControl(FSCTL_SET_REPARSE_POINT)");
  CloseHandle(h);
  if (!made) RemoveDirectoryW(link.c_str());
  return why;
}

// A symbolic link to a file or folder; returns why not on failure. Whether a
// link is there is checked from its attributes, since a call may report
// success and make nothing.
std::string make_symbolic_link(const fs::path& link, const fs::path& target, bool folder) {
  const DWORD flags =
      (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!CreateSymbolicLinkW(link.c_str(), fs::absolute(target).c_str(), flags)) {
    return error_text("CreateSymbolicLinkW");
  }
  const DWORD attributes = GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return "CreateSymbolicLinkW reported success, yet no link is there: this system makes no "
           "symbolic links";
  }
  return "";
}
#else
std::string make_symbolic_link(const fs::path& link, const fs::path& target, bool folder) {
  std::error_code ec;
  if (folder) {
    fs::create_directory_symlink(target, link, ec);
  } else {
    fs::create_symlink(target, link, ec);
  }
  return ec ? "symlink: " + ec.message() : "";
}
#endif

enum class LinkKind { symbolic, junction };

// Plants a link of `kind` at `link` to the folder `target`, as someone might
// leave one where the program writes. Returns why not when the system
// cannot make that kind of link.
std::string plant_dir_link(LinkKind kind, const fs::path& link, const fs::path& target) {
#ifdef _WIN32
  if (kind == LinkKind::junction) return make_junction(link, target);
#endif
  return kind == LinkKind::symbolic ? make_symbolic_link(link, target, true)
                                    : "junctions exist only on Windows";
}

// A link or junction planted in the program's folder, pointing at a folder
// elsewhere that holds a file. Whatever happens to the link, that folder and
// its file must stay as they are.
class PlantedLink : public ::testing::TestWithParam<LinkKind> {
 protected:
  PlantedLink() { test::write_file(outside_file(), "guardado"); }

  fs::path outside() const { return outside_.path() / "alvo"_path; }
  fs::path outside_file() const { return outside() / "guardado.txt"_path; }
  fs::path download_dir() const { return program_.path() / "ffmpeg_download"_path; }

  void expect_outside_untouched() const {
    EXPECT_EQ(test::read_file(outside_file()), "guardado");
    EXPECT_EQ(entry_count(outside()), 1);
  }

  TempDir program_{"pasta do programa"};
  TempDir outside_{"fora"};
};

// The folder is named as given and with a trailing separator, which on
// POSIX would make a look at it follow a link.
std::vector<fs::path> spellings(const fs::path& dir) {
  return {dir, dir / ""_path};
}

constexpr const char* kSomethingInTheWay = "já existe algo com esse nome que não pôde ser apagado";

TEST_P(PlantedLink, MakeFreshDirRefusesItAndLeavesItAsItIs) {
  const std::string why = plant_dir_link(GetParam(), download_dir(), outside());
  if (!why.empty()) GTEST_SKIP() << why;
  for (const fs::path& spelling : spellings(download_dir())) {
    SCOPED_TRACE(path_to_utf8(spelling));
    const std::string error = test::error_of([&] { make_fresh_dir(spelling); });
    EXPECT_NE(error.find(kSomethingInTheWay), std::string::npos) << error;
    EXPECT_EQ(entry_kind(download_dir()), EntryKind::link);
    expect_outside_untouched();
  }
}

TEST_P(PlantedLink, RemoveTreeRemovesALinkInItsPlaceAsItself) {
  for (const fs::path& spelling : spellings(download_dir())) {
    SCOPED_TRACE(path_to_utf8(spelling));
    const std::string why = plant_dir_link(GetParam(), download_dir(), outside());
    if (!why.empty()) GTEST_SKIP() << why;

    remove_tree_quietly(spelling);
    EXPECT_EQ(entry_kind(download_dir()), EntryKind::missing);
    expect_outside_untouched();
  }
}

TEST_P(PlantedLink, RemoveTreeDoesNotEnterALinkBelow) {
  test::write_file(download_dir() / "bin"_path / "ffmpeg.exe"_path, "programa");
  test::write_file(download_dir() / "LEIA-ME.txt"_path, "texto");
  const std::string why =
      plant_dir_link(GetParam(), download_dir() / "bin"_path / "fora"_path, outside());
  if (!why.empty()) GTEST_SKIP() << why;

  remove_tree_quietly(download_dir());
  EXPECT_EQ(entry_kind(download_dir()), EntryKind::missing);
  expect_outside_untouched();
}

TEST_P(PlantedLink, ALinkToNothingIsRefusedByMakeFreshDirAndRemovedAsItself) {
  const fs::path nowhere = outside_.path() / "não existe"_path;
  const std::string why = plant_dir_link(GetParam(), download_dir(), nowhere);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string error = test::error_of([&] { make_fresh_dir(download_dir()); });
  EXPECT_NE(error.find(kSomethingInTheWay), std::string::npos) << error;
  EXPECT_EQ(entry_kind(download_dir()), EntryKind::link);
  EXPECT_EQ(entry_kind(nowhere), EntryKind::missing);

  remove_tree_quietly(download_dir());
  EXPECT_EQ(entry_kind(download_dir()), EntryKind::missing);
  EXPECT_EQ(entry_kind(nowhere), EntryKind::missing);
}

std::string link_kind_name(const ::testing::TestParamInfo<LinkKind>& info) {
  return info.param == LinkKind::junction ? "Junction" : "Symbolic";
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Links, PlantedLink,
                         ::testing::Values(LinkKind::symbolic, LinkKind::junction), link_kind_name);
#else
INSTANTIATE_TEST_SUITE_P(Links, PlantedLink, ::testing::Values(LinkKind::symbolic), link_kind_name);
#endif

TEST(RemoveTreeQuietly, RemovesWhateverIsThere) {
  TempDir dir("remoção");
  const fs::path missing = dir.path() / "nada"_path;
  const fs::path file = dir.path() / "prévia.wav"_path;
  test::write_file(file, "RIFF");
  const fs::path tree = dir.path() / "ffmpeg_download"_path;
  test::write_file(tree / "ffmpeg-7.1"_path / "bin"_path / "ffmpeg.exe"_path, "programa");
  test::write_file(tree / "ffmpeg-7.1"_path / "doc"_path / "ação.html"_path, "texto");
  fs::create_directories(tree / "vazia"_path);
  const fs::path read_only = tree / "ffmpeg-7.1"_path / "LICENSE.txt"_path;
  test::write_file(read_only, "licença");
  fs::permissions(read_only, fs::perms::owner_read);
  ASSERT_EQ(entry_kind(read_only), EntryKind::regular_file);

  for (const fs::path& path : {missing, file, tree}) {
    SCOPED_TRACE(path_to_utf8(path));
    remove_tree_quietly(path);
    EXPECT_EQ(entry_kind(path), EntryKind::missing);
  }
  EXPECT_EQ(entry_count(dir.path()), 0);
}

TEST(RemoveTreeQuietly, UnlinksAFileLinkBelowWithoutTouchingItsTarget) {
  TempDir outside("fora");
  const fs::path kept = outside.path() / "guardado.txt"_path;
  test::write_file(kept, "guardado");
  TempDir dir;
  const fs::path tree = dir.path() / "ffmpeg_download"_path;
  test::write_file(tree / "a.txt"_path, "a");
  const std::string why = make_symbolic_link(tree / "link.txt"_path, kept, false);
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(entry_kind(tree / "link.txt"_path), EntryKind::link);

  remove_tree_quietly(tree);
  EXPECT_EQ(entry_kind(tree), EntryKind::missing);
  EXPECT_EQ(test::read_file(kept), "guardado");
}

// A letter and a folder holding one file, outside the folder under test,
// for links to lead to: whatever happens to the links, these stay whole.
struct SomebodysFiles {
  TempDir outside{"fora"};
  fs::path letter = outside.path() / "carta.txt"_path;
  fs::path folder = outside.path() / "alvo"_path;

  SomebodysFiles() {
    test::write_file(letter, "não apague");
    test::write_file(folder / "guardado.txt"_path, "guardado");
  }
  void expect_whole() const {
    EXPECT_EQ(test::read_file(letter), "não apague");
    EXPECT_EQ(test::read_file(folder / "guardado.txt"_path), "guardado");
    EXPECT_EQ(entry_count(folder), 1);
  }
};

// Links made from the host's side, below the folder and at its name, as a
// user would leave them: what they lead to stays whole. (Under wine such a
// link shows as what it leads to, and deleting it there deletes that; it
// is left in place.)
TEST(RemoveTreeQuietly, NeverDeletesWhatAHostLinkLeadsTo) {
  const SomebodysFiles theirs;
  const fs::path& letter = theirs.letter;
  const fs::path& folder = theirs.folder;
  const fs::path empty = theirs.outside.path() / "vazia"_path;
  fs::create_directories(empty);
  TempDir dir;
  const fs::path tree = dir.path() / "ffmpeg_download"_path;
  test::write_file(tree / "a.txt"_path, "a");
  const fs::path top = dir.path() / "previa_link.tmp"_path;
  if (!test::run_host_shell("ln -s \"$1\" \"$4/carta\" && ln -s \"$2\" \"$4/alvo\" && "
                            "ln -s \"$3\" \"$4/vazia\" && ln -s \"$3\" \"$5\"",
                            {letter, folder, empty, tree, top})) {
    GTEST_SKIP() << "no host shell to plant links with";
  }
  for (const fs::path& path : {tree, top}) {
    SCOPED_TRACE(path_to_utf8(path));
    remove_tree_quietly(path);
    theirs.expect_whole();
    EXPECT_TRUE(fs::is_directory(empty));
    if (!test::running_under_wine()) {
      EXPECT_EQ(entry_kind(path), EntryKind::missing);
    }
  }
  test::run_host_shell("rm -rf \"$1\" \"$2\"", {tree, top});
}

TEST(MakeFreshDir, LeavesAnEmptyFolderInPlaceOfNothingOrALeftoverFolder) {
  TempDir dir("pasta do programa");
  const fs::path fresh = dir.path() / "ffmpeg_download"_path;
  const auto nothing = [] {};
  const auto a_leftover_tree = [&] {
    test::write_file(fresh / "ffmpeg-7.1"_path / "bin"_path / "ffmpeg.exe"_path, "programa");
    test::write_file(fresh / "parcial.zip"_path, "PK");
  };
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"nothing", nothing}, {"a leftover tree", a_leftover_tree}};
  for (const auto& [what, leave] : cases) {
    SCOPED_TRACE(what);
    fs::remove_all(fresh);
    leave();
    make_fresh_dir(fresh);
    EXPECT_EQ(entry_kind(fresh), EntryKind::directory);
    EXPECT_EQ(entry_count(fresh), 0);
#ifndef _WIN32
    EXPECT_EQ(fs::status(fresh).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
#endif
  }
}

// Whatever stands at the name and is not a real folder is somebody's: the
// links are made from the host's side, as a user would leave them (under
// wine such a link shows as what it leads to, and deleting it there deletes
// its target). The host's shell is the judge of what is left.
TEST(MakeFreshDir, RefusesAnythingButARealFolderAndLeavesIt) {
  const SomebodysFiles theirs;
  const fs::path& letter = theirs.letter;
  const fs::path& folder = theirs.folder;
  const fs::path nowhere = theirs.outside.path() / "não existe"_path;
  TempDir dir("pasta do programa");
  const fs::path fresh = dir.path() / "ffmpeg_download"_path;
  const struct {
    const char* what;
    const char* make;   // "$1" is the name, "$2" what a link leads to
    const char* check;  // true when the thing is still there as made
  } cases[] = {
      {"a file", "printf arquivo > \"$1\"", "[ -f \"$1\" ] && [ ! -L \"$1\" ]"},
      {"a link to a file", "ln -s \"$2\" \"$1\"", "[ -L \"$1\" ]"},
      {"a link to a folder", "ln -s \"$3\" \"$1\"", "[ -L \"$1\" ]"},
      {"a link to nothing", "ln -s \"$4\" \"$1\"", "[ -L \"$1\" ]"},
      {"a pipe", "mkfifo \"$1\"", "[ -p \"$1\" ]"},
  };
  const std::vector<fs::path> args = {fresh, letter, folder, nowhere};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!test::run_host_shell(std::string("rm -f \"$1\" && ") + c.make, args)) {
      GTEST_SKIP() << "no host shell to plant things with";
    }
    const std::string error = test::error_of([&] { make_fresh_dir(fresh); });
    EXPECT_NE(error.find(kSomethingInTheWay), std::string::npos) << error;
    EXPECT_TRUE(test::run_host_shell(c.check, args));
    theirs.expect_whole();
    EXPECT_FALSE(test::run_host_shell("[ -e \"$4\" ] || [ -L \"$4\" ]", args));
  }
  test::run_host_shell("rm -f \"$1\"", args);
}

TEST(MakeFreshDir, FailsInAMissingFolderNamingIt) {
  TempDir dir;
  const fs::path fresh = dir.path() / "não existe"_path / "ffmpeg_download"_path;
  try {
    make_fresh_dir(fresh);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(path_to_utf8(fresh)), std::string::npos) << e.what();
  }
}

TEST(CreateUniqueDir, MakesNewEmptyFoldersWithTheGivenEnds) {
  TempDir dir("prévias");
  std::set<fs::path> made;
  for (int i = 0; i < 40; ++i) {
    const fs::path folder = create_unique_dir(dir.path(), "extração_", ".tmp");
    EXPECT_EQ(folder.parent_path(), dir.path());
    const std::string name = path_to_utf8(folder.filename());
    EXPECT_EQ(name.rfind("extração_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_EQ(entry_kind(folder), EntryKind::directory);
    EXPECT_EQ(entry_count(folder), 0);
    EXPECT_TRUE(made.insert(folder).second) << "name given twice: " << name;
  }
}

// Conversions of a pack running at once make the same output folders, or a
// folder and one inside it: each must find its folder made, whatever the
// others did meanwhile.
TEST(MakeDirs, ThreadsMakingTheSameFoldersAllSucceed) {
  TempDir dir("pastas");
  for (int round = 0; round < 20; ++round) {
    const fs::path deep =
        dir.path() / path_from_utf8("saída " + std::to_string(round)) / "a" / "b c";
    const fs::path targets[] = {deep, deep.parent_path(), deep.parent_path().parent_path(), deep};
    std::vector<std::string> errors(std::size(targets));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < errors.size(); ++t) {
      threads.emplace_back([&, t] { errors[t] = test::error_of([&] { make_dirs(targets[t]); }); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& error : errors) EXPECT_EQ(error, "") << round;
    EXPECT_EQ(entry_kind(deep), EntryKind::directory);
  }
}

TEST(MakeDirs, AFileInTheWayIsNamed) {
  TempDir dir;
  test::write_file(dir.path() / "arquivo", "x");
  const std::string error = test::error_of([&] { make_dirs(dir.path() / "arquivo" / "dentro"); });
  EXPECT_NE(error.find("já existe um arquivo com esse nome"), std::string::npos) << error;
  make_dirs(dir.path() / "nova" / "pasta" / "");  // a trailing separator is the same folder
  EXPECT_EQ(entry_kind(dir.path() / "nova" / "pasta"), EntryKind::directory);
}

TEST(CreateUniqueDir, FailsInAMissingFolder) {
  TempDir dir;
  EXPECT_THROW(create_unique_dir(dir.path() / "não existe"_path, "p", ".tmp"), Error);
}

TEST(SameFile, ToldByIdentityNotBySpelling) {
  TempDir dir("mesmo arquivo");
  const fs::path a = dir.path() / "áudio.wav"_path;
  const fs::path b = dir.path() / "outro.wav"_path;
  test::write_file(a, "igual");
  test::write_file(b, "igual");
  fs::create_directories(dir.path() / "sub"_path);
  const fs::path hard = dir.path() / "sub"_path / "rígido.wav"_path;
  fs::create_hard_link(a, hard);
  const fs::path missing = dir.path() / "nada.wav"_path;

  struct Case {
    const char* what;
    fs::path x;
    fs::path y;
    bool same;
  };
  std::vector<Case> cases = {
      {"identical", a, a, true},
      {"with a .. step", a, dir.path() / "sub"_path / ".."_path / "áudio.wav"_path, true},
      {"a hard link", a, hard, true},
      {"a folder and itself by another way", dir.path(), dir.path() / "sub"_path / ".."_path, true},
      {"two files with the same bytes", a, b, false},
      {"a file and its folder", a, dir.path(), false},
      {"a missing file", a, missing, false},
      {"a missing file and itself", missing, missing, false},
  };
#ifdef _WIN32
  cases.push_back({"in other letter case", a, dir.path() / "ÁUDIO.WAV"_path, true});
#else
  fs::create_symlink(a, dir.path() / "link.wav"_path);
  cases.push_back({"through a link", a, dir.path() / "link.wav"_path, true});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(same_file(c.x, c.y), c.same);
    EXPECT_EQ(same_file(c.y, c.x), c.same);
  }
}

TEST(CopyFileWithTimes, RefusesAFileOntoItselfUnderAnotherName) {
  TempDir dir;
  const fs::path file = dir.path() / "áudio.wav"_path;
  test::write_file(file, "conteúdo");
  fs::create_directories(dir.path() / "sub"_path);
  const fs::path hard = dir.path() / "rígido.wav"_path;
  fs::create_hard_link(file, hard);
  for (const fs::path& other :
       {file, dir.path() / "sub"_path / ".."_path / "áudio.wav"_path, hard}) {
    SCOPED_TRACE(path_to_utf8(other));
    EXPECT_THROW(copy_file_with_times(file, other), Error);
    EXPECT_EQ(test::read_file(file), "conteúdo");
  }
}

TEST(EntryKind, TellsWhatIsAtAPathItself) {
  TempDir dir("tipos");
  const fs::path file = dir.path() / "prévia.wav"_path;
  test::write_file(file, "RIFF");
  const fs::path folder = dir.path() / "pasta"_path;
  fs::create_directories(folder);

  struct Case {
    const char* what;
    fs::path path;
    EntryKind kind;
  };
  std::vector<Case> cases = {
      {"nothing", dir.path() / "nada"_path, EntryKind::missing},
      {"inside a missing folder", dir.path() / "nada"_path / "x"_path, EntryKind::missing},
      {"below a file", file / "x"_path, EntryKind::missing},
      {"a file", file, EntryKind::regular_file},
      {"a folder", folder, EntryKind::directory},
#ifdef _WIN32
      {"the null device", "NUL"_path, EntryKind::other},
#else
      {"the null device", "/dev/null"_path, EntryKind::other},
#endif
  };
#ifndef _WIN32
  // Links of every kind; on Windows the planted-link cases look at them.
  fs::create_symlink(file, dir.path() / "link.wav"_path);
  fs::create_directory_symlink(folder, dir.path() / "link"_path);
  fs::create_symlink(dir.path() / "nada"_path, dir.path() / "link to nothing"_path);
  cases.push_back({"a link to a file", dir.path() / "link.wav"_path, EntryKind::link});
  cases.push_back({"a link to a folder", dir.path() / "link"_path, EntryKind::link});
  cases.push_back({"a link to nothing", dir.path() / "link to nothing"_path, EntryKind::link});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(entry_kind(c.path), c.kind);
  }
}

TEST(ReplacingAFile, PutsTheFileInTheLinksPlaceNotInItsTarget) {
  TempDir outside("fora");
  const fs::path kept = outside.path() / "guardado.wav"_path;
  test::write_file(kept, "guardado");
  TempDir dir;
  const fs::path from = dir.path() / "nova.wav"_path;
  const fs::path to = dir.path() / "prévia.wav"_path;
  test::write_file(from, "nova");
  const std::string why = make_symbolic_link(to, kept, false);
  if (!why.empty()) GTEST_SKIP() << why;

  replace_file(from, to);
  EXPECT_EQ(entry_kind(to), EntryKind::regular_file);
  EXPECT_EQ(test::read_file(to), "nova");
  EXPECT_EQ(test::read_file(kept), "guardado");
  EXPECT_EQ(entry_kind(from), EntryKind::missing);
}

// A folder is judged to lie within another by what the file system says:
// through links either way, back over a ".." past a folder not made yet,
// and, where names do not tell letter case apart, in other letters.
TEST(LiesWithin, ToldByTheFoldersThemselvesNotByTheirSpelling) {
  TempDir dir("dentro");
  const fs::path root = dir.path() / "fonte"_path;
  fs::create_directories(root / "Core"_path);
  fs::create_directories(dir.path() / "fonte2"_path);
  fs::create_directories(dir.path() / "outra"_path);
  const bool links = test::run_host_shell(
      "ln -s \"$1\" \"$2/atalho\" && ln -s \"$2/outra\" \"$1/sai\"", {root, dir.path()});
  struct Case {
    const char* what;
    fs::path path;
    bool within;
  };
  std::vector<Case> cases = {
      {"itself", root, true},
      {"itself with a trailing separator", root / ""_path, true},
      {"a folder below it", root / "Core"_path, true},
      {"folders below it not made yet", root / "Core"_path / "novo"_path / "mais"_path, true},
      {"back over a folder not made yet", dir.path() / "nada"_path / ".."_path / "fonte"_path,
       true},
      {"a sibling whose name starts alike", dir.path() / "fonte2"_path / "x"_path, false},
      {"its parent", dir.path(), false},
      {"a folder beside it not made yet", dir.path() / "nova"_path, false},
      {"out of it over a folder not made yet",
       root / "nada"_path / ".."_path / ".."_path / "outra"_path, false},
  };
  if (links) {
    cases.push_back({"through a link to it", dir.path() / "atalho"_path, true});
    cases.push_back(
        {"below a link to it, not made yet", dir.path() / "atalho"_path / "pronto"_path, true});
    cases.push_back({"back over a folder not made yet into a link to it",
                     dir.path() / "nada"_path / ".."_path / "atalho"_path / "x"_path, true});
    cases.push_back({"through a link in it that leads out", root / "sai"_path / "x"_path, false});
  }
#ifdef _WIN32
  cases.push_back({"in other letters", dir.path() / "FONTE"_path / "pronto"_path, true});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lies_within(root, c.path), c.within);
  }
  EXPECT_FALSE(lies_within(dir.path() / "não existe"_path, root));
  test::run_host_shell("rm -f \"$1/sai\" \"$2/atalho\"", {root, dir.path()});
}

// Every temporary name the program gives is one it knows again, and names
// only like them are not.
TEST(IsTemporaryName, KnowsItsOwnNamesAndNoOthers) {
  TempDir dir;
  for (int i = 0; i < 40; ++i) {
    const fs::path made = create_temporary_beside(dir.path() / "clipe.wav"_path);
    EXPECT_TRUE(is_temporary_name(path_to_utf8(made.filename()))) << path_to_utf8(made);
  }
  for (const char* name :
       {".0123ABCD.tmp", "0123abcd.tmp", ".0123abcd.tmp.bak", ".0123abc.tmp", ".0123abcd9.tmp",
        ".0123abcg.tmp", ".0123abcd.TMP", "x.0123abcd.tmp", ".0123abcd_tmp"}) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
  }
}

}  // namespace
}  // namespace quillmere::platform
