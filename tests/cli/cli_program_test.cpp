// quillmere-cli run as a user runs it, as its own process, with the real
// ffmpeg of the build under test on a folder of clips made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;
#endif

#ifdef _WIN32
#include <windows.h>
#endif

#include <regex>

#include "cli_program.h"
#include "clips/wav_check.h"
#include "platform/exe_search.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "scoped_current_path.h"
#include "test_support.h"
#include "tool_like_names.h"
#include "wav_reader.h"

namespace quillmere::cli {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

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
  return clips::wav_fault(bytes, bytes.size(), rate, std::nullopt).value_or("");
}

// A clip's length in seconds as the test's own reader finds it; -1 when it
// is no 16-bit mono WAV at `rate`.
double clip_seconds(const fs::path& clip, int rate) {
  const auto facts = test::read_wav(clip);
  if (!facts || facts->format != 1 || facts->channels != 1 || facts->bits != 16 ||
      facts->sample_rate != static_cast<std::uint32_t>(rate)) {
    return -1;
  }
  return static_cast<double>(facts->frames()) / rate;
}

class CliProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    ASSERT_TRUE(fs::exists(test::cli_path())) << platform::path_to_utf8(test::cli_path());
    fs::create_directories(pack / "sub pasta" / "bem fundo");
    test::make_tone(platform::path_to_utf8(pack / "hora certa.mp3"), 1.0);
    test::make_tone(platform::path_to_utf8(pack / platform::path_from_utf8("identificação.mp3")),
                    1.5);
    test::make_tone(platform::path_to_utf8(pack / "sub pasta" / "fundo.wav"), 0.5, 44100, 1);
  }

  // The program's command line with the test's ffmpeg.
  static std::vector<std::string> command(std::vector<std::string> args) {
    args.insert(args.begin(),
                {platform::path_to_utf8(test::cli_path()), "--ffmpeg", test::test_ffmpeg_path()});
    return args;
  }
  platform::ProcessResult run(std::vector<std::string> args) {
    return platform::run_hidden(command(std::move(args)));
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
  // A file named again, here also found in its folder, is one input: it
  // runs once and is no failure.
  EXPECT_NE(result.out.find("Convertidos: 2, ignorados: 0, falhas: 1"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("hora certa.wav: gravaria o mesmo arquivo que"), std::string::npos)
      << result.out;
  // The progress counts the refused one as a failure from the start and
  // the two that ran, up to its total.
  EXPECT_NE(result.err.find("[3/3]"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("/4]"), std::string::npos) << result.err;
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
      // Cuts that leave nothing, refused before any file is looked at.
      {{"--inicio", "5", "--fim", "2", platform::path_to_utf8(pack)}, "Corte inválido"},
      {{"--inicio", "2", "--fim", "2", platform::path_to_utf8(pack)}, "Corte inválido"},
      {{"--fim", "0", platform::path_to_utf8(pack)}, "Corte inválido"},
      {{"--fim=0,0", "--inicio", "0", platform::path_to_utf8(pack)}, "Corte inválido"},
  };
  const std::vector<std::string> before = tree(pack);
  for (const auto& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.exit_code, 2) << c.words;
    EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(tree(pack), before);
  }
  const auto help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Uso: quillmere-cli [opções] ENTRADA..."), std::string::npos) << help.out;
}

// A cut from the input's end or past it leaves no sample: each such input
// fails, and a clip an earlier run made stays as it was, even when
// replacing was asked for.
TEST_F(CliProgram, ACutThatLeavesNoSoundFailsAndReplacesNothing) {
  const fs::path input = pack / "sub pasta" / "fundo.wav";  // 0.5 s, to the sample
  const fs::path clip = pack / "sub pasta" / "fundo_16000hz_mono_pcm16.wav";
  ASSERT_EQ(run({platform::path_to_utf8(input)}).exit_code, 0);
  const std::string earlier = test::read_file(clip);
  ASSERT_NEAR(clip_seconds(clip, 16000), 0.5, 0.01);
  const std::vector<std::string> files = tree(pack);
  const std::vector<std::string> cuts[] = {
      {"--inicio", "0.5", "--fim", "2"},  // from the end
      {"--inicio", "5", "--fim", "6"},    // past it
      {"--inicio", "0,5"},                // from the end the probe gives
      {"--inicio", "5"},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut[0] + " " + cut[1] + (cut.size() > 2 ? " " + cut[2] + " " + cut[3] : ""));
    std::vector<std::string> args = cut;
    args.push_back("--sobrescrever");
    args.push_back(platform::path_to_utf8(input));
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("Convertidos: 0, ignorados: 0, falhas: 1"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("sem nenhum som"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("convertido"), std::string::npos) << result.err;
    EXPECT_EQ(test::read_file(clip), earlier);
    EXPECT_EQ(tree(pack), files);  // no temporary file left either
  }
}

// The window cuts to the end the duration probe gives; so does --inicio
// without --fim. The input here says it lasts half as long as its samples
// do (its stream header counts half of them), so the two ends differ.
TEST_F(CliProgram, AStartWithoutAnEndCutsToTheEndTheProbeGives) {
  const fs::path input = pack / "metade.flac";
  test::make_tone(platform::path_to_utf8(input), 2.0, 44100, 1);
  std::string bytes = test::read_file(input);
  ASSERT_EQ(bytes.substr(0, 4), "fLaC");
  // STREAMINFO's total sample count: the low 36 bits of the 8 bytes at 18.
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word = word << 8 | static_cast<unsigned char>(bytes[18 + i]);
  const std::uint64_t mask = (std::uint64_t{1} << 36) - 1;
  ASSERT_EQ(word & mask, 88200u);
  word = (word & ~mask) | 44100;
  for (int i = 7; i >= 0; --i, word >>= 8) bytes[18 + i] = static_cast<char>(word & 0xFF);
  test::write_file(input, bytes);
  const auto probed = platform::run_hidden({test::test_ffprobe_path(), "-v", "error",
                                            "-show_entries", "format=duration", "-of",
                                            "default=nk=1:nw=1", platform::path_to_utf8(input)});
  ASSERT_EQ(probed.exit_code, 0) << probed.err;
  const double duration = std::stod(probed.out);
  ASSERT_NEAR(duration, 1.0, 0.01) << "the probe no longer reads the stream header";

  const auto result = run({"--inicio", "0.25", platform::path_to_utf8(input)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NEAR(clip_seconds(pack / "metade_16000hz_mono_pcm16.wav", 16000), duration - 0.25, 0.01);
}

// Only a file, or a link to one, at an output's name is a clip that an
// earlier run made; anything else there fails that input and stays.
TEST_F(CliProgram, OnlyAFileAtTheOutputsNameIsAnEarlierClip) {
  const fs::path input = pack / "hora certa.mp3";
  const fs::path output = pack / "hora certa_16000hz_mono_pcm16.wav";
  const fs::path elsewhere = dir.path() / "outro lugar";
  fs::create_directories(elsewhere);
  test::write_file(elsewhere / "clipe.wav", "clipe de outro lugar");
  // A link left by a file that has gone since.
  const auto dangling_link = [&] {
    test::write_file(elsewhere / "sumiu.wav", "");
    const bool made = test::plant_link(output, elsewhere / "sumiu.wav");
    fs::remove(elsewhere / "sumiu.wav");
    return made && platform::entry_kind(output) == platform::EntryKind::link;
  };
  const struct {
    const char* name;
    std::function<bool()> make;  // false: the system cannot make it
    bool overwrite;
    int exit_code;
    const char* words;
  } cases[] = {
      {"a folder", [&] { return fs::create_directory(output); }, false, 1,
       "Já existe uma pasta em"},
      {"a folder, replacing", [&] { return fs::create_directory(output); }, true, 1,
       "Já existe uma pasta em"},
      {"a link to nowhere", dangling_link, false, 1, "um link que não aponta para nenhum arquivo"},
      {"a link to nowhere, replacing", dangling_link, true, 1,
       "um link que não aponta para nenhum arquivo"},
      // The output check judges what a link leads to.
      {"a link to a folder", [&] { return test::plant_link(output, elsewhere); }, false, 1,
       "Já existe uma pasta em"},
      {"a link to a clip", [&] { return test::plant_link(output, elsewhere / "clipe.wav"); }, false,
       0, "já existe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::remove_tree_quietly(output);
    if (!c.make()) {
      std::printf("[  NOTE    ] %s: this system cannot make it here; case not tried\n", c.name);
      continue;
    }
    const platform::EntryKind there = platform::entry_kind(output);
    std::vector<std::string> args = {platform::path_to_utf8(input)};
    if (c.overwrite) args.insert(args.begin(), "--sobrescrever");
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    EXPECT_NE(result.out.find(c.words), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("convertido"), std::string::npos) << result.err;
    EXPECT_EQ(platform::entry_kind(output), there);
  }
  EXPECT_EQ(test::read_file(elsewhere / "clipe.wav"), "clipe de outro lugar");
  platform::remove_tree_quietly(output);
}

// Past the 260 characters of the classic Windows path limit a folder scan
// finds what it finds in a short path.
TEST_F(CliProgram, AFolderScanReachesPathsPastTheClassicLimit) {
  const fs::path top = dir.path() / std::string(100, 'p');
  const fs::path deep = top / std::string(100, 'q') / std::string(60, 'r');
  ASSERT_GT(deep.native().size(), 260u);
  platform::make_dirs(deep);
  test::make_tone(platform::path_to_utf8(pack / "fundo.mp3"), 0.5);
  platform::copy_file_with_times(pack / "fundo.mp3", deep / "fundo.mp3");
  const auto result = run({"--recursivo", platform::path_to_utf8(top)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Convertidos: 1, ignorados: 0, falhas: 0"), std::string::npos)
      << result.out;
  EXPECT_TRUE(platform::path_exists(deep / "fundo_16000hz_mono_pcm16.wav"));
}

// "--" ends the options: what follows is an input, even one named like an
// option, and --help says so.
TEST_F(CliProgram, AfterDoubleDashANameLikeAnOptionIsAnInput) {
  const fs::path folder = dir.path() / platform::path_from_utf8("opções");
  fs::create_directories(folder);
  test::make_tone(platform::path_to_utf8(folder / "tom.mp3"), 1.0);
  fs::rename(folder / "tom.mp3", folder / "-j");
  const test::ScopedCurrentPath here(folder);
  auto result = run({"--", "-j"});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NEAR(clip_seconds(folder / "-j_16000hz_mono_pcm16.wav", 16000), 1.0, 0.1);
  // The duration probe takes it as a file too.
  result = run({"--sobrescrever", "--inicio", "0.5", "--", "-j"});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NEAR(clip_seconds(folder / "-j_16000hz_mono_pcm16.wav", 16000), 0.5, 0.1);

  const auto help = run({"--help"});
  EXPECT_NE(help.out.find("\n  --   "), std::string::npos) << help.out;
}

// Names that ffmpeg would read as its protocols or options, converted by
// their relative names from their own folder and by absolute paths: each
// clip is the sound of the file of that name (each tone has a length of its
// own; the decoys hold what a protocol would read instead), through the
// plain conversion, the cut to the end the probe gives, and the levelled
// conversion's decode.
TEST_F(CliProgram, ANameLikeAToolsProtocolIsThatFile) {
  const fs::path folder = dir.path() / platform::path_from_utf8("protocolos é");
  fs::create_directories(folder);
  for (const test::NamedTone& named : test::tool_like_names()) test::make_named_tone(folder, named);
  for (const test::NamedTone& decoy : test::tool_like_decoys()) test::make_named_tone(folder, decoy);
  const test::ScopedCurrentPath here(folder);
  const std::vector<std::string> ways[] = {{}, {"--inicio", "0.2"}, {"--normalizar"}};
  for (const bool absolute : {false, true}) {
    for (const auto& way : ways) {
      for (const test::NamedTone& named : test::tool_like_names()) {
        SCOPED_TRACE(std::string(named.name) + (absolute ? " absolute " : " relative ") +
                     (way.empty() ? "" : way[0]));
        const fs::path input = absolute ? folder / platform::path_from_utf8(named.name)
                                        : platform::path_from_utf8(named.name);
        std::vector<std::string> args = way;
        args.insert(args.end(), {"--sobrescrever", "--", platform::path_to_utf8(input)});
        const auto result = run(args);
        EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
        std::string clip = named.name;
        clip = clip.substr(0, clip.size() - 4) + "_16000hz_mono_pcm16.wav";
        const double cut = way.empty() || way[0] != "--inicio" ? 0.0 : 0.2;
        EXPECT_NEAR(clip_seconds(folder / platform::path_from_utf8(clip), 16000),
                    named.seconds - cut, 0.08);
      }
    }
  }
}

// A cut shorter than SvxLink plays to the end (1024 samples: it keys the
// transmitter for fewer and never lets it go) is completed with silence
// for SvxLink, and the clip's line says so; EchoLink keeps the cut.
TEST_F(CliProgram, ACutTooShortForSvxLinkIsCompletedWithSilenceAndSaysSo) {
  // A WAV: the first few hundredths of a second an MP3 decodes after a seek
  // are silence, which the level option would refuse.
  const fs::path input = pack / "sub pasta" / "fundo.wav";
  const std::string completed = ": Completado com silêncio até 64 ms, o mínimo que o SvxLink toca.";
  const struct {
    std::vector<std::string> options;
    const char* clip;
    std::uint64_t samples;
    std::string line_end;
  } cases[] = {
      {{}, "fundo_16000hz_mono_pcm16.wav", 1024, completed},
      {{"--normalizar"}, "fundo_16000hz_mono_pcm16.wav", 1024, "."},
      {{"--formato", "echolink"}, "fundo_8000hz_mono_pcm16.wav", 240, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "svxlink" : c.options.back());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--sobrescrever", "--inicio", "0.2", "--fim", "0.23",
                             platform::path_to_utf8(input)});
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    const fs::path clip = input.parent_path() / c.clip;
    const auto facts = test::read_wav(clip);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->frames(), c.samples);
    EXPECT_EQ(clip_fault(clip, facts->sample_rate), "");
    const std::string line = "convertido " + platform::path_to_utf8(input);
    const std::size_t at = result.err.find(line);
    ASSERT_NE(at, std::string::npos) << result.err;
    const std::string rest = result.err.substr(at + line.size());
    EXPECT_EQ(rest.substr(0, rest.find('\n')).ends_with(c.line_end), true) << rest;
    const bool says_completed =
        rest.substr(0, rest.find('\n')).find("Completado com silêncio") != std::string::npos;
    EXPECT_EQ(says_completed, c.samples == 1024) << rest;
    // The checker, reading it as SvxLink does, finds nothing wrong.
    if (c.samples == 1024) {
      const auto checked = platform::run_hidden(
          {platform::path_to_utf8(test::cli_path()), "--verificar", platform::path_to_utf8(clip)});
      EXPECT_EQ(checked.exit_code, 0) << checked.out;
    }
  }
}

// Links planted from the host's side, as a user leaves them: under wine a
// Windows program's own request for one makes nothing. `script` gets the
// paths as "$1", "$2"...
bool plant_links(const std::string& script, const std::vector<fs::path>& paths) {
  return test::run_host_shell(script, paths);
}

// Whether the host sees a plain file at `path`, not a link.
bool host_sees_plain_file(const fs::path& path) {
  return test::run_host_shell("[ -f \"$1\" ] && [ ! -L \"$1\" ]", {path});
}

// With --sobrescrever a link at an output's name gives way to the clip
// itself: the file it led to, outside the output folder or beside the
// input, keeps its bytes. A folder below --saida that is a link is not
// written through at all, wherever it leads.
TEST_F(CliProgram, ALinkAtAnOutputsNameIsReplacedNeverWrittenThrough) {
  const fs::path elsewhere = dir.path() / "outro lugar";
  const fs::path letter = elsewhere / "clipe.wav";
  const fs::path out = dir.path() / platform::path_from_utf8("saída");
  const fs::path inside = out / "outra";
  const std::string clip_name = "hora certa_16000hz_mono_pcm16.wav";
  const struct {
    const char* name;
    std::vector<std::string> args;  // before the input
    // $1: the output folder, $2: the letter, $3: `elsewhere`, $4: the pack.
    const char* plant;
    fs::path output;  // where the clip lands
    int exit_code;
    const char* said;
  } cases[] = {
      {"beside the input, to a file elsewhere",
       {},
       "ln -s \"$2\" \"$4/hora certa_16000hz_mono_pcm16.wav\"",
       pack / clip_name,
       0,
       "Convertidos: 1, ignorados: 0, falhas: 0"},
      {"in the output folder, to a file outside it",
       {"--saida", platform::path_to_utf8(out)},
       "mkdir -p \"$1\" && ln -s \"$2\" \"$1/hora certa_16000hz_mono_pcm16.wav\"",
       out / clip_name,
       0,
       "Convertidos: 1, ignorados: 0, falhas: 0"},
      {"in the output folder, to another file in it",
       {"--saida", platform::path_to_utf8(out)},
       "mkdir -p \"$1/outra\" && echo guardado > \"$1/outra/guardado.wav\" && "
       "ln -s outra/guardado.wav \"$1/hora certa_16000hz_mono_pcm16.wav\"",
       out / clip_name,
       0,
       "Convertidos: 1, ignorados: 0, falhas: 0"},
      {"a folder below the output folder that leads outside",
       {"--saida", platform::path_to_utf8(out), "--recursivo"},
       "mkdir -p \"$1\" && ln -s \"$3\" \"$1/sub pasta\"",
       {},
       1,
       "\" é um link: dentro de --saida nada é gravado através de um link"},
      {"a folder below the output folder that leads into it",
       {"--saida", platform::path_to_utf8(out), "--recursivo"},
       "mkdir -p \"$1/outra\" && ln -s outra \"$1/sub pasta\"",
       {},
       1,
       "\" é um link: dentro de --saida nada é gravado através de um link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plant_links("rm -rf \"$1\" \"$3\" \"$4/hora certa_16000hz_mono_pcm16.wav\"",
                {out, letter, elsewhere, pack});
    test::write_file(letter, "clipe de outro lugar");
    if (!plant_links(c.plant, {out, letter, elsewhere, pack})) {
      GTEST_SKIP() << "no host shell to plant links with";
    }
    const std::string guarded =
        fs::exists(inside / "guardado.wav") ? test::read_file(inside / "guardado.wav") : "";
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--sobrescrever");
    // The folder cases write "sub pasta/fundo.wav"'s clip below the link.
    args.push_back(platform::path_to_utf8(c.exit_code == 0 ? pack / "hora certa.mp3" : pack));
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
    // What the links led to is as it was, and nothing new is there.
    EXPECT_EQ(test::read_file(letter), "clipe de outro lugar");
    EXPECT_EQ(tree(elsewhere), std::vector<std::string>{"clipe.wav"});
    if (fs::exists(inside)) {
      EXPECT_EQ(tree(inside), guarded.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{"guardado.wav"});
      if (!guarded.empty()) {
        EXPECT_TRUE(test::read_file(inside / "guardado.wav") == guarded) << "written through";
      }
    }
    if (!c.output.empty()) {
      EXPECT_TRUE(host_sees_plain_file(c.output));
      EXPECT_NEAR(clip_seconds(c.output, 16000), 1.0, 0.1);
    }
  }
  plant_links("rm -rf \"$1\" \"$2\" \"$3/hora certa_16000hz_mono_pcm16.wav\"",
              {out, elsewhere, pack});
}

// Ends a process that is not this test's child (a tool whose parent was
// killed) by its id.
void end_process(long pid) {
#ifdef _WIN32
  if (HANDLE process =
          OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid))) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

// A run killed outright (no chance to clean up) leaves its hidden
// temporary clip in the output folder. --verificar reports it as an erro,
// since a copy of the pack would carry it and the clip it stood for is
// missing; the next run into that folder removes it, and only it: files
// named nearly so, a folder so named, and temporaries outside the folders
// the run writes into stay.
TEST_F(CliProgram, AKilledRunsTemporaryIsReportedThenRemovedByTheNextRun) {
  const std::regex temporary(R"(\.[0-9a-f]{8}\.tmp)");
  const fs::path out = dir.path() / platform::path_from_utf8("saída");
  const std::vector<std::string> near_misses = {
      ".0123ABCD.tmp", "0123abcd.tmp", ".0123abcd.tmp.bak", ".0123abcd9.tmp", ".0123abcg.tmp"};
  for (const std::string& name : near_misses) test::write_file(out / name, "do usuário");
  test::write_file(out / ".89abcdef.tmp" / "dentro.txt", "uma pasta com esse nome");
  // Beside the inputs, where a run with --saida writes nothing.
  test::write_file(pack / ".0a0a0a0a.tmp", "fora da saída");

  const test::TempDir plain("qm cli");  // the stand-in writes with narrow names
  const fs::path pids = plain.path() / "pids";
  fs::create_directories(pids);
  std::vector<std::string> tool_pids;
  {
    const ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string("600000")};
    const ScopedEnv pid_dir{"QM_FAKE_PID_DIR", platform::path_to_utf8(pids)};
    const auto cli = platform::ChildProcess::start(
        {platform::path_to_utf8(test::cli_path()), "--ffmpeg", test::fake_tool_path(), "-j", "1",
         "--saida", platform::path_to_utf8(out), platform::path_to_utf8(pack)});
    for (int i = 0; i < 2000 && test::names_in(pids).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tool_pids = test::names_in(pids);
    cli->terminate();
    cli->wait();
    for (const std::string& tool : tool_pids) end_process(std::stol(tool));
  }
  ASSERT_FALSE(tool_pids.empty()) << "the stand-in ffmpeg never started";
  std::vector<std::string> left;
  for (const std::string& name : test::names_in(out)) {
    if (std::regex_match(name, temporary) && name != ".89abcdef.tmp") left.push_back(name);
  }
  ASSERT_EQ(left.size(), 1u) << "the killed run left no temporary clip";

  auto result = platform::run_hidden(
      {platform::path_to_utf8(test::cli_path()), "--verificar", platform::path_to_utf8(out)});
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.out.find(platform::path_to_utf8(out / left[0]) +
                            ": erro: arquivo temporário de uma conversão interrompida"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("89abcdef"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(", erros: 1, "), std::string::npos) << result.out;

  result = run({"--saida", platform::path_to_utf8(out), platform::path_to_utf8(pack)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  std::vector<std::string> expected = near_misses;
  expected.push_back(".89abcdef.tmp");
  expected.push_back("hora certa_16000hz_mono_pcm16.wav");
  expected.push_back("identificação_16000hz_mono_pcm16.wav");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test::names_in(out), expected);
  for (const std::string& name : near_misses) EXPECT_EQ(test::read_file(out / name), "do usuário");
  EXPECT_EQ(test::read_file(out / ".89abcdef.tmp" / "dentro.txt"), "uma pasta com esse nome");
  EXPECT_EQ(test::read_file(pack / ".0a0a0a0a.tmp"), "fora da saída");

  result = platform::run_hidden(
      {platform::path_to_utf8(test::cli_path()), "--verificar", platform::path_to_utf8(out)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;

  // Without --saida the clips go beside their inputs, and so does the sweep.
  result = run({platform::path_to_utf8(pack)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_FALSE(fs::exists(pack / ".0a0a0a0a.tmp"));
}

#ifndef _WIN32
// A link under the program's temporary name is one it makes for a pack's
// alias on this system: a killed run's is removed as a link, and what it
// leads to stays.
TEST_F(CliProgram, ALeftTemporaryLinkIsRemovedAsALink) {
  const fs::path out = dir.path() / platform::path_from_utf8("saída");
  fs::create_directories(out);
  test::write_file(dir.path() / "carta.txt", "não apague");
  fs::create_symlink(dir.path() / "carta.txt", out / ".fedcba98.tmp");
  const auto result = run({"--saida", platform::path_to_utf8(out), platform::path_to_utf8(pack)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(platform::entry_kind(out / ".fedcba98.tmp"), platform::EntryKind::missing);
  EXPECT_EQ(test::read_file(dir.path() / "carta.txt"), "não apague");
}

// Ctrl+C while clips convert: every running ffmpeg ends, no clip is left
// under a real name, no temporary file stays.
TEST_F(CliProgram, AnInterruptEndsTheRunningToolsAndLeavesNoHalfClip) {
  const test::TempDir plain("qm cli");  // the stand-in writes with narrow names
  const fs::path pid_file = plain.path() / "pid.txt";
  ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string("600000")};
  ScopedEnv pid{"QM_FAKE_PID_FILE", platform::path_to_utf8(pid_file)};
  const auto cli = platform::ChildProcess::start({platform::path_to_utf8(test::cli_path()), "--ffmpeg",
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

// Without a right to read them, a folder below an ENTRADA and an ENTRADA
// itself are failures with their reason, not folders without clips. As
// root reading is never refused, so the program runs without the
// capabilities that override the file's rights.
TEST_F(CliProgram, FoldersTheScanCannotReadAreFailures) {
  std::vector<std::string> as_owner;
  if (::geteuid() == 0) {
    const auto setpriv = platform::find_on_path("setpriv");
    const auto yes = platform::find_on_path("true");
    if (!setpriv || !yes) GTEST_SKIP() << "no setpriv to run without root's rights";
    as_owner = {*setpriv, "--inh-caps=-dac_override,-dac_read_search",
                "--bounding-set=-dac_override,-dac_read_search"};
    std::vector<std::string> probe = as_owner;
    probe.push_back(*yes);
    const auto tried = platform::run_hidden(probe);
    if (tried.exit_code != 0) GTEST_SKIP() << "setpriv cannot drop the rights: " << tried.err;
  }
  const auto run_as_owner = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = as_owner;
    for (std::string& arg : command(std::move(args))) argv.push_back(std::move(arg));
    return platform::run_hidden(argv);
  };
  const fs::path closed = pack / "fechada";
  fs::create_directories(closed);
  test::make_tone(platform::path_to_utf8(closed / "dentro.mp3"), 0.5);
  ASSERT_EQ(::symlink("sumiu.mp3", (pack / "quebrado.mp3").c_str()), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  struct Reopen {
    fs::path dir;
    ~Reopen() { ::chmod(dir.c_str(), 0755); }
  } reopen{closed};

  auto result = run_as_owner({"--recursivo", platform::path_to_utf8(pack)});
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("Convertidos: 3, ignorados: 0, falhas: 2"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(platform::path_to_utf8(closed) + ": não foi possível ler a pasta: "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("quebrado.mp3: é um link que não aponta para nenhum arquivo"),
            std::string::npos)
      << result.out;

  // Named twice, in two spellings, it is one failure.
  result = run_as_owner({platform::path_to_utf8(closed), platform::path_to_utf8(closed) + "/"});
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("Convertidos: 0, ignorados: 0, falhas: 1"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(platform::path_to_utf8(closed) + ": não foi possível ler a pasta: "),
            std::string::npos)
      << result.out;
}

// On a terminal the progress is one line redrawn in place; the line the
// run leaves there is its end: every clip counted, the one refused before
// the run among the failures, as the summary counts it, none left.
// What the program writes to a terminal as its standard error, and its
// exit status; its standard output goes nowhere.
struct OnTerminal {
  std::string shown;
  int status = -1;
};

OnTerminal run_on_terminal(const std::vector<std::string>& argv) {
  OnTerminal result;
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return result;
  }
  const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, side, 2);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(side);
  if (spawned != 0) {
    ::close(terminal);
    ADD_FAILURE() << "could not start " << argv[0];
    return result;
  }
  char buffer[4096];
  // Read until the program's end closes the terminal's other side.
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    result.shown.append(buffer, got);
  }
  ::close(terminal);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

TEST_F(CliProgram, TheProgressLineOnATerminalEndsAtTheFinishedState) {
  test::make_tone(platform::path_to_utf8(pack / "hora certa.wav"), 0.5);  // collides: refused
  const std::string twice =
      platform::path_to_utf8(pack / platform::path_from_utf8("identificação.mp3"));
  const OnTerminal result = run_on_terminal(command({platform::path_to_utf8(pack), twice}));
  EXPECT_EQ(result.status, 1);

  const std::size_t redrawn = result.shown.rfind("\x1b[K");
  ASSERT_NE(redrawn, std::string::npos) << result.shown;
  const std::string last = result.shown.substr(redrawn + 3);
  EXPECT_EQ(last.rfind("3 de 3 clipes, 1 falha, ", 0), 0u) << last;
  EXPECT_NE(last.find(" decorridos\r\n"), std::string::npos) << last;
  EXPECT_EQ(last.find("restantes"), std::string::npos) << last;
}

// A clip's note is said on a terminal too: the silence that completed a
// short SvxLink clip is not only in a log the user never sees.
TEST_F(CliProgram, AClipsNoteIsShownOnATerminalAboveTheProgressLine) {
  const fs::path input = pack / "sub pasta" / "fundo.wav";
  const OnTerminal result = run_on_terminal(command(
      {"--sobrescrever", "--inicio", "0.2", "--fim", "0.23", platform::path_to_utf8(input)}));
  EXPECT_EQ(result.status, 0) << result.shown;
  const std::string line = "convertido " + platform::path_to_utf8(input) +
                           ": Completado com silêncio até 64 ms, o mínimo que o SvxLink toca.\r\n";
  EXPECT_NE(result.shown.find(line), std::string::npos) << result.shown;
}
#endif

}  // namespace
}  // namespace quillmere::cli
