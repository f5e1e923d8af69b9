// quillmere-cli --manter-nomes run as a sysop runs it on a sound pack: its
// own process, the build's real ffmpeg, a pack of clips made here, and the
// pack it writes read back with the test's own WAV reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli_program.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "platform/process.h"
#include "test_support.h"
#include "wav_reader.h"

namespace quillmere::cli {
namespace {

namespace fs = std::filesystem;

fs::path u8(const std::string& text) {
  return platform::path_from_utf8(text);
}
std::string text_of(const fs::path& path) {
  return platform::path_to_utf8(path);
}

// What a written file is, as the test's reader finds it: "1.0 s" for a
// 16-bit mono PCM WAV at 16000 Hz of that length, "other file" for
// anything else.
std::string what_clip(const fs::path& file) {
  const auto facts = test::read_wav(file);
  if (!facts || facts->format != 1 || facts->channels != 1 || facts->bits != 16 ||
      facts->sample_rate != 16000) {
    return "other file";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(facts->frames()) / 16000);
  return text;
}

// Every entry below `root` but the folders, sorted: "path: what", a link as
// "path -> its text: what it leads to".
std::vector<std::string> pack_listing(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string line = text_of(entry.path().lexically_relative(root).generic_u8string());
    if (entry.is_symlink()) {
      line += " -> " + text_of(fs::read_symlink(entry.path()).generic_u8string());
    } else if (entry.is_directory()) {
      continue;
    }
    out.push_back(line + ": " + what_clip(entry.path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

class KeptNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    ASSERT_TRUE(fs::exists(test::cli_path())) << text_of(test::cli_path());
  }

  // The pack every case starts from: names in both letter cases and with
  // accents, in sub-folders.
  void make_pack() {
    clear();
    fs::create_directories(pack / "Core");
    fs::create_directories(pack / "Default");
    fs::create_directories(pack / u8("Saudações"));
    test::make_tone(text_of(pack / "Core" / "online.mp3"), 1.0);
    test::make_tone(text_of(pack / "Default" / "Hz.ogg"), 0.3);
    test::make_tone(text_of(pack / u8("Saudações") / u8("identificação.flac")), 0.5);
    test::make_tone(text_of(pack / "Abertura.MP3"), 0.4);
  }

  void TearDown() override { clear(); }

  // Under wine a link made on the host's side is removed only from there.
  void clear() {
    if (test::running_under_wine()) test::run_host_shell("rm -rf \"$1\" \"$2\"", {pack, out});
    platform::remove_tree_quietly(pack);
    platform::remove_tree_quietly(out);
  }

  platform::ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {text_of(test::cli_path()), "--ffmpeg", test::test_ffmpeg_path()});
    return platform::run_hidden(args);
  }

  test::TempDir dir{"pacote mantido"};
  const fs::path pack = dir.path() / u8("pacote ção");
  const fs::path out = dir.path() / u8("pronto ção");
};

TEST_F(KeptNames, EachClipKeepsItsNameUnderTheOutputFolder) {
  const std::vector<std::string> whole_pack = {
      "Abertura.wav: 0.4 s",
      "Core/online.wav: 1.0 s",
      "Default/Hz.wav: 0.3 s",
      "Saudações/identificação.wav: 0.5 s",
  };
  // A link to a clip of the pack stands for its converted clip: on Linux a
  // relative link, on Windows (no link without a right a user may lack) a
  // copy. A link out of the pack is converted as the file it leads to.
  const char* const alias = platform::kWindows ? "Default/alias.wav: 1.0 s"
                                               : "Default/alias.wav -> ../Core/online.wav: 1.0 s";
  const auto plant = [&](const std::string& script) {
    return [this, script] {
      fs::create_directories(dir.path() / "fora");
      test::make_tone(text_of(dir.path() / "fora" / "extra.mp3"), 0.7);
      return test::run_host_shell(script, {pack, dir.path() / "fora" / "extra.mp3"});
    };
  };
  const struct {
    const char* name;
    std::vector<std::string> args;  // beside --manter-nomes --saida OUT PACK
    std::function<bool()> prepare;  // false: this system cannot make the case
    int exit_code;
    std::vector<std::string> written;
    std::vector<const char*> said;  // on standard output
  } cases[] = {
      {"names and letter case kept, with the sub-folders",
       {"--recursivo"},
       {},
       0,
       whole_pack,
       {"Convertidos: 4, ignorados: 0, falhas: 0 ("}},
      {"the named folder only, without --recursivo",
       {},
       {},
       0,
       {"Abertura.wav: 0.4 s"},
       {"Convertidos: 1, ignorados: 0, falhas: 0, deixados de fora: 3 (",
        "Core: subpasta não incluída: tem 1 arquivo de áudio; use --recursivo"}},
      {"two clips of one name in one folder",
       {"--recursivo", "-j", "2"},
       [&] {
         test::make_tone(text_of(pack / "Core" / "online.ogg"), 0.2);
         return true;
       },
       1,
       whole_pack,
       {"Convertidos: 4, ignorados: 0, falhas: 1", "online.ogg: gravaria o mesmo arquivo que"}},
      // Sorted, "Online" comes first and takes the name.
      {"two names that differ only in letter case",
       {"--recursivo"},
       [&] {
         test::make_tone(text_of(pack / "Core" / "Online.wav"), 0.2);
         return true;
       },
       1,
       {"Abertura.wav: 0.4 s", "Core/Online.wav: 0.2 s", "Default/Hz.wav: 0.3 s",
        "Saudações/identificação.wav: 0.5 s"},
       // On Windows the two names are one file's.
       {"Convertidos: 4, ignorados: 0, falhas: 1",
        platform::kWindows ? "online.mp3: gravaria o mesmo arquivo que" : "online.mp3: gravaria \"",
        platform::kWindows ? "Online.wav\""
                           : "\") em maiúsculas e minúsculas: onde elas não se "
                             "distinguem, um apagaria o outro"}},
      {"a clip already there stays",
       {"--recursivo"},
       [&] {
         test::write_file(out / "Core" / "online.wav", "clipe anterior");
         return true;
       },
       0,
       {"Abertura.wav: 0.4 s", "Core/online.wav: other file", "Default/Hz.wav: 0.3 s",
        "Saudações/identificação.wav: 0.5 s"},
       {"Convertidos: 3, ignorados: 1, falhas: 0", "online.wav\" já existe"}},
      {"a clip already there is replaced with --sobrescrever",
       {"--recursivo", "--sobrescrever"},
       [&] {
         test::write_file(out / "Core" / "online.wav", "clipe anterior");
         return true;
       },
       0,
       whole_pack,
       {"Convertidos: 4, ignorados: 0, falhas: 0"}},
      {"links into the pack and out of it",
       {"--recursivo"},
       plant("ln -s ../Core/online.mp3 \"$1/Default/alias.mp3\" && "
             "ln -s \"$2\" \"$1/Core/fora.mp3\""),
       0,
       {"Abertura.wav: 0.4 s", "Core/fora.wav: 0.7 s", "Core/online.wav: 1.0 s",
        "Default/Hz.wav: 0.3 s", alias, "Saudações/identificação.wav: 0.5 s"},
       {platform::kWindows ? "Convertidos: 5, ignorados: 0, falhas: 0, links (como cópias): 1 ("
                           : "Convertidos: 5, ignorados: 0, falhas: 0, links: 1 ("}},
      // Without --recursivo the clip it leads to is no clip of this run.
      {"a link to a clip the run does not take",
       {},
       plant("ln -s Core/online.mp3 \"$1/Eco.mp3\""),
       0,
       {"Abertura.wav: 0.4 s", "Eco.wav: 1.0 s"},
       {"Convertidos: 2, ignorados: 0, falhas: 0, deixados de fora: 3 ("}},
      {"a link to a clip that fails",
       {"--recursivo"},
       [&] {
         test::write_file(pack / "Core" / "quebrado.mp3", "isto não é áudio");
         return test::run_host_shell("ln -s ../Core/quebrado.mp3 \"$1/Default/eco.mp3\"", {pack});
       },
       1,
       whole_pack,
       {"Convertidos: 4, ignorados: 0, falhas: 2", "eco.mp3: o link aponta para \"",
        "quebrado.mp3\", que não foi convertido"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_pack();
    if (c.prepare && !c.prepare()) {
      std::printf("[  NOTE    ] %s: this system cannot make it here; case not tried\n", c.name);
      continue;
    }
    std::vector<std::string> args = c.args;
    for (const std::string& arg :
         {std::string("--manter-nomes"), std::string("--saida"), text_of(out), text_of(pack)}) {
      args.push_back(arg);
    }
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    EXPECT_EQ(pack_listing(out), c.written);  // no temporary file left either
    for (const char* words : c.said) {
      EXPECT_NE(result.out.find(words), std::string::npos) << words << "\n" << result.out;
    }
  }
}

// Sources of one and of two channels at several rates: each clip is
// levelled to -6 dBFS as written, and the pack passes its own check with
// nothing to say.
TEST_F(KeptNames, TheLevelOptionsReachEveryClipAndThePackPassesItsCheck) {
  fs::create_directories(pack / "Core");
  test::make_tone(text_of(pack / "Abertura.MP3"), 0.4, 44100, 1);
  test::make_tone(text_of(pack / "Core" / "online.mp3"), 1.0, 22050, 1);
  test::make_tone(text_of(pack / "Core" / u8("identificação.flac")), 0.5, 48000, 1);
  test::make_tone(text_of(pack / "Core" / "estereo.mp3"), 0.6, 44100, 2);
  const auto result = run({"--manter-nomes", "--normalizar", "--cortar-silencio", "-j", "2",
                           "--recursivo", "--saida", text_of(out), text_of(pack)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  for (const char* clip :
       {"Abertura.wav", "Core/online.wav", "Core/identificação.wav", "Core/estereo.wav"}) {
    const auto level = test::read_clip_level(out / u8(clip));
    ASSERT_TRUE(level) << clip;
    EXPECT_EQ(level->sample_rate, 16000u) << clip;
    EXPECT_NEAR(level->peak_dbfs, -6.0, 0.1) << clip;
  }
  const auto check = platform::run_hidden({text_of(test::cli_path()), "--verificar", text_of(out)});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "Arquivos lidos: 4, erros: 0, avisos: 0\n");
}

// A pack is a tree of its own: never written without an output folder, nor
// into the folder it is read from or beside a file named.
TEST_F(KeptNames, AnOutputOverTheSourcesIsAUsageError) {
  make_pack();
  const fs::path clip = pack / "Core" / "online.mp3";
  const struct {
    std::vector<std::string> args;
    const char* words;
  } cases[] = {
      {{"--manter-nomes", text_of(pack)}, "--manter-nomes precisa de --saida"},
      {{"--recursivo", text_of(pack), "--manter-nomes"}, "--manter-nomes precisa de --saida"},
      {{"--manter-nomes", "--saida", text_of(pack), text_of(pack)},
       "não pode ser a pasta da ENTRADA"},
      {{"--manter-nomes", "--saida", text_of(pack / "Core" / "pronto"), text_of(pack)},
       "nem ficar dentro dela"},
      {{"--manter-nomes", "--saida", text_of(pack / "Core"), text_of(clip)},
       "não pode ser a pasta onde está a ENTRADA"},
  };
  const std::vector<std::string> before = pack_listing(pack);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const auto result = run(c.args);
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(pack_listing(pack), before);
  }
  // A file named with its folder elsewhere is fine.
  const auto result = run({"--manter-nomes", "--saida", text_of(out), text_of(clip)});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(pack_listing(out), std::vector<std::string>{"online.wav: 1.0 s"});
}

// A pack converted again after a change: the alias that became a clip of
// its own replaces the mirrored link rather than writing into the clip the
// link led to, and a link somebody left at a clip's name, to a file outside
// the pack, gives way to the clip while that file keeps its bytes.
TEST_F(KeptNames, ARerunReplacesLinksInThePackAndNeverWritesThroughThem) {
  make_pack();
  const fs::path letter = dir.path() / "fora" / "casa.wav";
  test::write_file(letter, "não é do pacote");
  if (!test::run_host_shell("ln -s ../Core/online.mp3 \"$1/Default/alias.mp3\"", {pack})) {
    GTEST_SKIP() << "no host shell to plant links with";
  }
  const std::vector<std::string> args = {"--manter-nomes", "--recursivo", "--sobrescrever",
                                         "--saida",        text_of(out),  text_of(pack)};
  auto result = run(args);
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;

  ASSERT_TRUE(test::run_host_shell(
      "rm \"$1/Default/alias.mp3\" \"$3/Abertura.wav\" && ln -s \"$2\" \"$3/Abertura.wav\"",
      {pack, letter, out}));
  test::make_tone(text_of(pack / "Default" / "alias.mp3"), 0.6);
  result = run(args);
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(pack_listing(out), (std::vector<std::string>{
                                   "Abertura.wav: 0.4 s",
                                   "Core/online.wav: 1.0 s",
                                   "Default/Hz.wav: 0.3 s",
                                   "Default/alias.wav: 0.6 s",
                                   "Saudações/identificação.wav: 0.5 s",
                               }));
  EXPECT_EQ(test::read_file(letter), "não é do pacote");
  EXPECT_TRUE(test::run_host_shell(
      "[ ! -L \"$1/Abertura.wav\" ] && [ ! -L \"$1/Default/alias.wav\" ]", {out}));
}

// A folder of the output tree that is a link leads the clips below it
// somewhere else, outside the pack or into another folder of it: nothing
// is written through it, clips and mirrored links alike, and the other
// folders are written as usual.
TEST_F(KeptNames, NothingIsWrittenThroughALinkedFolderOfTheOutput) {
  make_pack();
  const fs::path outside = dir.path() / "fora";
  fs::create_directories(outside);
  if (!test::run_host_shell("ln -s ../Core/online.mp3 \"$1/Default/alias.mp3\" && "
                            "mkdir -p \"$2/Outra\" && ln -s \"$3\" \"$2/Default\" && "
                            "ln -s Outra \"$2/Saudações\"",
                            {pack, out, outside})) {
    GTEST_SKIP() << "no host shell to plant links with";
  }
  const auto result =
      run({"--manter-nomes", "--recursivo", "--saida", text_of(out), text_of(pack)});
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("falhas: 3"), std::string::npos) << result.out;
  for (const char* input : {"Hz.ogg", "alias.mp3", "identificação.flac"}) {
    EXPECT_NE(result.out.find(std::string(input) + ": A pasta \""), std::string::npos)
        << input << "\n"
        << result.out;
  }
  EXPECT_NE(result.out.find("\" é um link: dentro de --saida nada é gravado através de um link"),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_empty(out / "Outra"));
  EXPECT_EQ(what_clip(out / "Core" / "online.wav"), "1.0 s");
  EXPECT_EQ(what_clip(out / "Abertura.wav"), "0.4 s");
}

// The output folder is judged by what it is, not by how it is spelt: the
// source folder reached through a link, below such a link in a folder not
// made yet, back through a ".." over a folder not made yet, or (where
// letter case does not tell names apart) in other letters.
TEST_F(KeptNames, TheSourcesUnderAnotherNameAreNoOutputFolder) {
  make_pack();
  const fs::path link = dir.path() / "atalho";
  if (!test::run_host_shell("ln -s \"$1\" \"$2\"", {pack, link})) {
    GTEST_SKIP() << "no host shell to plant links with";
  }
  std::vector<fs::path> outputs = {
      link,
      link / "pronto",
      link / "Core" / "novo" / "mais",
      dir.path() / "nada" / ".." / "atalho" / "pronto",
  };
  if (platform::kWindows) {
    std::string upper = text_of(pack.filename());
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    outputs.push_back(dir.path() / u8(upper) / "pronto");
  }
  const std::vector<std::string> before = pack_listing(pack);
  for (const fs::path& output : outputs) {
    SCOPED_TRACE(text_of(output));
    const auto result =
        run({"--manter-nomes", "--recursivo", "--saida", text_of(output), text_of(pack)});
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    EXPECT_NE(result.err.find("não pode ser a pasta da ENTRADA nem ficar dentro dela"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(pack_listing(pack), before);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "nada"));
  test::run_host_shell("rm -f \"$1\"", {link});
}

}  // namespace
}  // namespace quillmere::cli
