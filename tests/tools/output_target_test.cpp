// Outputs that must be refused before anything runs: the input itself under
// another spelling, a device, a folder. The input's bytes stay as they were.
#include "tools/output_target.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "test_support.h"

namespace quillmere::tools {
namespace {

namespace fs = std::filesystem;
using test::error_of;

class OutputTarget : public ::testing::Test {
 protected:
  void SetUp() override { test::write_file(input, "ID3 bytes do mp3 original"); }

  void expect_refused(const fs::path& output, const char* words) {
    const std::string error = error_of([&] { check_output_target(input, output); });
    EXPECT_NE(error.find(words), std::string::npos)
        << platform::path_to_utf8(output) << ": " << error;
    EXPECT_EQ(test::read_file(input), "ID3 bytes do mp3 original");
  }

  test::TempDir dir{"saída teste"};
  const fs::path input = dir.path() / platform::path_from_utf8("Músicas/Entrada.mp3");
};

TEST_F(OutputTarget, TheInputUnderAnotherSpellingIsRefused) {
  const std::string text = platform::path_to_utf8(input);
  std::vector<fs::path> spellings = {
      input,
      dir.path() / platform::path_from_utf8("Músicas/../Músicas/Entrada.mp3"),
      dir.path() / platform::path_from_utf8("Músicas/./Entrada.mp3"),
  };
  const fs::path hard_link = dir.path() / "outro nome.mp3";
  fs::create_hard_link(input, hard_link);
  spellings.push_back(hard_link);
  if (test::running_under_wine()) {
    // The file system is case-blind there, as on Windows.
    spellings.push_back(dir.path() / platform::path_from_utf8("MÚSICAS/entrada.MP3"));
    std::string lower_drive = text;
    lower_drive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower_drive[0])));
    spellings.push_back(platform::path_from_utf8(lower_drive));
  } else {
    const fs::path link = dir.path() / "atalho.wav";
    fs::create_symlink(input, link);
    spellings.push_back(link);
  }
  for (const fs::path& output : spellings) {
    expect_refused(output, "é o próprio arquivo de entrada");
  }
}

TEST_F(OutputTarget, FoldersAndDevicesAreRefused) {
  expect_refused(dir.path(), "Já existe uma pasta");
  expect_refused(dir.path() / "nova pasta" / "", "Informe também o nome do arquivo");
#ifdef _WIN32
  for (const char* name : {"NUL.wav", "con.wav", "COM1.wav", "Lpt2.wav"}) {
    expect_refused(dir.path() / name, "reservado pelo Windows");
  }
#else
  expect_refused("/dev/null", "não é um arquivo comum");
#endif
}

TEST_F(OutputTarget, OrdinaryTargetsPass) {
  const fs::path existing = dir.path() / platform::path_from_utf8("Músicas/anterior.wav");
  test::write_file(existing, "clipe anterior");
  for (const fs::path& output :
       {existing, dir.path() / platform::path_from_utf8("nova pasta/saída.wav"),
        dir.path() / platform::path_from_utf8("Músicas/Entrada_16000hz_mono_pcm16.wav")}) {
    EXPECT_EQ(error_of([&] { check_output_target(input, output); }), "")
        << platform::path_to_utf8(output);
  }
}

// Names Windows refuses, or would change when it makes the file, in the
// file's name or a folder's: refused on Windows before anything runs, the
// earlier clip under the shorter name untouched; on Linux these are
// ordinary names, and pass.
TEST_F(OutputTarget, NamesWindowsRefusesOrChangesAreRefusedThere) {
  const fs::path earlier = dir.path() / "keep.wav";
  test::write_file(earlier, "clipe anterior");
  const struct {
    const char* name;   // below the test's folder, '/' between folders
    const char* words;  // what the Windows text says
  } cases[] = {
      {"keep.wav.", "termina em ponto ou espaço"},
      {"keep.wav  .", "o arquivo seria salvo como \"keep.wav\""},
      {"keep.wav ", "termina em ponto ou espaço"},
      {"a*b.wav", "o caractere \"*\""},
      {"a?b.wav", "o caractere \"?\""},
      {"a<b.wav", "o caractere \"<\""},
      {"a>b.wav", "o caractere \">\""},
      {"a|b.wav", "o caractere \"|\""},
      {"a\"b.wav", "o caractere \"\"\""},
      {"keep.wav:fluxo", "o caractere \":\""},
      {"tab\there.wav", "um caractere de controle"},
      {"pasta./saída.wav", "O nome \"pasta.\" termina em ponto ou espaço"},
      {"pasta /saída.wav", "O nome \"pasta \" termina em ponto ou espaço"},
      {"a*/saída.wav", "o caractere \"*\""},
      {"CON/saída.wav", "O nome \"CON\" é reservado pelo Windows"},
      {"lpt1.txt/saída.wav", "reservado pelo Windows"},
      {"...", "tem só pontos e espaços"},
  };
  for (const auto& c : cases) {
    const fs::path output = dir.path() / platform::path_from_utf8(c.name);
    SCOPED_TRACE(c.name);
    if (platform::kWindows) {
      expect_refused(output, c.words);
      EXPECT_NE(error_of([&] {
                  check_output_target(input, output);
                }).find("Escolha outro nome para salvar."),
                std::string::npos);
    } else {
      EXPECT_EQ(error_of([&] { check_output_target(input, output); }), "");
    }
    EXPECT_EQ(test::read_file(earlier), "clipe anterior");
  }
  // Dots and spaces inside a name, and the steps "." and "..", are fine.
  for (const char* name : {"a. b.wav", " começo.wav", "x/../keep.wav", "./novo.wav"}) {
    EXPECT_EQ(error_of([&] { check_output_target(input, dir.path() / name); }), "") << name;
  }
}

// A file marked read-only ("attrib +r") is not replaced on Windows, as
// Windows' own programs do not replace it: the mark and the bytes stay. On
// Linux a file's mode does not stop a rename over it, and a replaced clip
// keeps its mode: such a file passes.
TEST_F(OutputTarget, AReadOnlyFileIsRefusedOnWindows) {
  const fs::path earlier = dir.path() / platform::path_from_utf8("só leitura.wav");
  test::write_file(earlier, "clipe anterior");
  fs::permissions(earlier,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const std::string error = error_of([&] { check_output_target(input, earlier); });
  if (platform::kWindows) {
    EXPECT_NE(error.find("está marcado como somente leitura e não foi substituído"),
              std::string::npos)
        << error;
    EXPECT_EQ(fs::status(earlier).permissions() & fs::perms::owner_write, fs::perms::none);
  } else {
    EXPECT_EQ(error, "");
  }
  EXPECT_EQ(test::read_file(earlier), "clipe anterior");
  fs::permissions(earlier, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(error_of([&] { check_output_target(input, earlier); }), "");
}

#ifndef _WIN32
// A link at the output names what it leads to, and is judged by that: a
// file or a new file in a folder that exists is saved to, anything the
// output itself would be refused for is refused through a link too ("Salvar
// como" /dev/stdout among them), and so is a loop of links.
TEST_F(OutputTarget, ALinkIsJudgedByWhatItLeadsTo) {
  const fs::path existing = dir.path() / "anterior.wav";
  test::write_file(existing, "clipe anterior");
  const fs::path fifo = dir.path() / "fila";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const fs::path pipe_of_ours = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
  fs::create_symlink(existing, dir.path() / "para o anterior.wav");
  fs::create_symlink(input, dir.path() / "para a entrada.wav");
  fs::create_symlink(dir.path() / "ciclo b.wav", dir.path() / "ciclo a.wav");
  fs::create_symlink(dir.path() / "ciclo a.wav", dir.path() / "ciclo b.wav");
  const struct {
    const char* what;
    fs::path points_to;
    const char* words;  // none: the output is fine
  } cases[] = {
      {"a file", existing, nullptr},
      {"a file, relative", "anterior.wav", nullptr},
      {"a chain to a file", dir.path() / "para o anterior.wav", nullptr},
      {"nothing yet, in a folder that exists", dir.path() / "novo.wav", nullptr},
      {"nothing, in a folder that does not exist", dir.path() / "sem pasta" / "novo.wav",
       "numa pasta que não existe"},
      {"the input", input, "é o próprio arquivo de entrada"},
      {"a chain to the input", dir.path() / "para a entrada.wav", "é o próprio arquivo de entrada"},
      {"a folder", dir.path(), "Já existe uma pasta"},
      {"the null device", "/dev/null", "não é um arquivo comum"},
      {"a named pipe", fifo, "não é um arquivo comum"},
      {"a pipe of this process", pipe_of_ours, "não é um arquivo comum"},
      {"a loop", dir.path() / "ciclo a.wav", "não é um arquivo comum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path link = dir.path() / "saída.wav";
    fs::remove(link);
    fs::create_symlink(c.points_to, link);
    if (c.words) {
      expect_refused(link, c.words);
    } else {
      EXPECT_EQ(error_of([&] { check_output_target(input, link); }), "");
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.points_to);
  }
  // The name every system gives to the standard output, where this test's
  // output goes to a pipe or a terminal (unless it was sent to a file).
  struct stat out {};
  if (::fstat(1, &out) == 0 && !S_ISREG(out.st_mode)) {
    expect_refused("/dev/stdout", "não é um arquivo comum");
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  EXPECT_EQ(test::read_file(existing), "clipe anterior");
}
#endif

}  // namespace
}  // namespace quillmere::tools
