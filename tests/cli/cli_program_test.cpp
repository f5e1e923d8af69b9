// quillmere-cli run as a user runs it, as its own process, with the real
// ffmpeg of the build under test on a folder of clips made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "platform/process.h"
#include "test_support.h"
#include "tools/wav_check.h"

namespace quillmere::cli {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

fs::path cli_path() {
  const fs::path tests = platform::path_from_utf8(test::test_child_path()).parent_path();
  return tests.parent_path() / "src" /
         platform::path_from_utf8(std::string("quillmere-cli") + platform::kExecutableSuffix);
}

// Every file below `root`, as relative generic paths.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      out.push_back(platform::path_to_utf8(e.path().lexically_relative(root).generic_u8string()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Empty when the clip is canonical 16-bit mono PCM at `rate`.
std::string clip_fault(const fs::path& clip, int rate) {
  const std::string bytes = test::read_file(clip);
  return tools::wav_fault(bytes, bytes.size(), rate, std::nullopt).value_or("");
}

class CliProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    ASSERT_TRUE(fs::exists(cli_path())) << platform::path_to_utf8(cli_path());
    fs::create_directories(pack / "sub pasta" / "bem fundo");
    test::make_tone(platform::path_to_utf8(pack / "hora certa.mp3"), 1.0);
    test::make_tone(platform::path_to_utf8(pack / platform::path_from_utf8("identificação.mp3")),
                    1.5);
    test::make_tone(platform::path_to_utf8(pack / "sub pasta" / "fundo.wav"), 0.5, 44100, 1);
  }

  platform::ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(),
                {platform::path_to_utf8(cli_path()), "--ffmpeg", test::test_ffmpeg_path()});
    return platform::run_hidden(args);
  }
  std::string at(const std::string& relative) const { return dir.file(relative); }

  test::TempDir dir{"pacote cli"};
  const fs::path pack = dir.path() / platform::path_from_utf8("Pacote de voz ção");
};

TEST_F(CliProgram, ConvertsAFolderInParallelAndReportsTheBrokenClip) {
  test::make_tone(platform::path_to_utf8(pack / "sub pasta" / "bem fundo" / "x.ogg"), 0.5);

  test::write_file(pack / "quebrado.mp3", "isto não é áudio");
  test::write_file(pack / "leia.txt", "não é áudio e nem é tentado");
  const auto result = run({"-j", "2", "--recursivo", platform::path_to_utf8(pack)});
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  const std::vector<std::string> expected = {
      "hora certa.mp3",
      "hora certa_16000hz_mono_pcm16.wav",
      "identificação.mp3",
      "identificação_16000hz_mono_pcm16.wav",
      "leia.txt",
      "quebrado.mp3",
      "sub pasta/bem fundo/x.ogg",
      "sub pasta/bem fundo/x_16000hz_mono_pcm16.wav",
      "sub pasta/fundo.wav",
      "sub pasta/fundo_16000hz_mono_pcm16.wav",
  };
  EXPECT_EQ(tree(pack), expected);  // and no temporary file left
  for (const std::string& name : expected) {
    if (name.ends_with("_16000hz_mono_pcm16.wav")) {
      EXPECT_EQ(clip_fault(pack / platform::path_from_utf8(name), 16000), "") << name;
    }
  }
  EXPECT_NE(result.out.find("Convertidos: 4, ignorados: 0, falhas: 1"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("quebrado.mp3: "), std::string::npos) << result.out;
  // Standard error is no terminal here: one line per clip.
  EXPECT_NE(result.err.find("[5/5]"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("convertido " + platform::path_to_utf8(pack / "hora certa.mp3")),
            std::string::npos)
      << result.err;
}

TEST_F(CliProgram, ExistingOutputsStayUnlessOverwriting) {
  const fs::path earlier = pack / "hora certa_8000hz_mono_pcm16.wav";
  test::write_file(earlier, "clipe anterior");
  auto result = run({"--formato", "echolink", platform::path_to_utf8(pack)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(test::read_file(earlier), "clipe anterior");
  EXPECT_NE(result.out.find("Convertidos: 1, ignorados: 1, falhas: 0"), std::string::npos)
      << result.out;
  EXPECT_FALSE(fs::exists(pack / "sub pasta" / "fundo_8000hz_mono_pcm16.wav"));  // not recursive

  result = run({"--formato", "echolink", "--sobrescrever", platform::path_to_utf8(pack)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(clip_fault(earlier, 8000), "");
  // A second run over the folder leaves the first run's clips alone.
  EXPECT_NE(result.out.find("Convertidos: 2, ignorados: 0, falhas: 0"), std::string::npos)
      << result.out;
}

TEST_F(CliProgram, AnOutputFolderKeepsTheStructureOnlyWhenRecursive) {
  const fs::path out = dir.path() / platform::path_from_utf8("saída");
  auto result =
      run({"--saida", platform::path_to_utf8(out), "--recursivo", platform::path_to_utf8(pack)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(tree(out), (std::vector<std::string>{"hora certa_16000hz_mono_pcm16.wav",
                                                 "identificação_16000hz_mono_pcm16.wav",
                                                 "sub pasta/fundo_16000hz_mono_pcm16.wav"}));
  fs::remove_all(out);
  result = run({"--saida", platform::path_to_utf8(out), platform::path_to_utf8(pack),
                platform::path_to_utf8(pack / "sub pasta" / "fundo.wav")});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(tree(out), (std::vector<std::string>{"fundo_16000hz_mono_pcm16.wav",
                                                 "hora certa_16000hz_mono_pcm16.wav",
                                                 "identificação_16000hz_mono_pcm16.wav"}));
}

TEST_F(CliProgram, CollidingOutputsAreRefusedBeforeAnythingRuns) {
  test::make_tone(platform::path_to_utf8(pack / "hora certa.wav"), 0.5);
  const std::string twice =
      platform::path_to_utf8(pack / platform::path_from_utf8("identificação.mp3"));
  const auto result = run({platform::path_to_utf8(pack), twice});
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("Convertidos: 2, ignorados: 0, falhas: 2"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("hora certa.wav: gravaria o mesmo arquivo que"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("nomeada mais de uma vez"), std::string::npos) << result.out;
  // The first of the two named the output, and its clip is whole.
  EXPECT_EQ(clip_fault(pack / "hora certa_16000hz_mono_pcm16.wav", 16000), "");
}

TEST_F(CliProgram, LevelAndSilenceOptionsReachEveryClip) {
  const fs::path speech = dir.path() / "fala" / "aviso.wav";
  fs::create_directories(speech.parent_path());
  const auto made = platform::run_hidden(
      {test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
       "aevalsrc=if(between(t\\,1\\,2)\\,0.1*sin(2*PI*1000*t)\\,0):s=44100:d=3", "-c:a",
       "pcm_s16le", platform::path_to_utf8(speech)});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const auto result =
      run({"--normalizar", "--cortar-silencio", platform::path_to_utf8(speech.parent_path())});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  const fs::path clip = speech.parent_path() / "aviso_16000hz_mono_pcm16.wav";
  EXPECT_EQ(clip_fault(clip, 16000), "");
  EXPECT_NEAR((static_cast<double>(fs::file_size(clip)) - 44) / 32000, 1.1, 0.02);
  EXPECT_NE(result.err.find("Volume ajustado em +14,0 dB; silêncio cortado: "), std::string::npos)
      << result.err;
}

TEST_F(CliProgram, UsageErrorsEndWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* words;
  } cases[] = {
      {{"--bogus", "x.mp3"}, "Opção desconhecida: --bogus"},
      {{}, "Nenhuma ENTRADA"},
      {{at("não existe.mp3")}, "ENTRADA não existe"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.exit_code, 2) << c.words;
    EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(pack / "hora certa.mp3"));
  }
  const auto help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Uso: quillmere-cli [opções] ENTRADA..."), std::string::npos) << help.out;
}

#ifndef _WIN32
// Ctrl+C while clips convert: every running ffmpeg ends, no clip is left
// under a real name, no temporary file stays.
TEST_F(CliProgram, AnInterruptEndsTheRunningToolsAndLeavesNoHalfClip) {
  const test::TempDir plain("qm cli");  // the stand-in writes with narrow names
  const fs::path pid_file = plain.path() / "pid.txt";
  ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string("600000")};
  ScopedEnv pid{"QM_FAKE_PID_FILE", platform::path_to_utf8(pid_file)};
  const auto cli = platform::ChildProcess::start({platform::path_to_utf8(cli_path()), "--ffmpeg",
                                                  test::fake_tool_path(), "-j", "1",
                                                  platform::path_to_utf8(pack)});
  std::string ids;
  for (int i = 0; i < 1000 && !ids.ends_with("\n"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fs::exists(pid_file)) ids = test::read_file(pid_file);
  }
  ASSERT_TRUE(ids.ends_with("\n")) << "the stand-in ffmpeg never started";
  const long tool = std::stol(ids);
  const long parent = std::stol(ids.substr(ids.find(' ') + 1));
  ASSERT_EQ(::kill(static_cast<pid_t>(parent), SIGINT), 0);
  const auto result = cli->wait();
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("Interrompido."), std::string::npos) << result.out;
  EXPECT_NE(::kill(static_cast<pid_t>(tool), 0), 0) << "the stand-in ffmpeg still runs";
  EXPECT_EQ(tree(pack), (std::vector<std::string>{"hora certa.mp3", "identificação.mp3",
                                                  "sub pasta/fundo.wav"}));
}
#endif

}  // namespace
}  // namespace quillmere::cli
