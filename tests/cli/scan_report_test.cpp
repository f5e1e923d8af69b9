// quillmere-cli's report, read by this test's own rules: every entry a
// folder scan meets, and every ENTRADA, is named exactly once, either as a
// converted clip in the progress or with what happened to it and why in
// the summary, and the counts are the numbers of those lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/text.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;
#endif

#include "cli_program.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "scoped_current_path.h"
#include "test_support.h"
#include "wav_reader.h"

namespace quillmere::cli {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
  return platform::path_to_utf8(path);
}

fs::path u8(const std::string& text) {
  return platform::path_from_utf8(text);
}

// True when the file is a 16-bit mono WAV at 16000 Hz with samples, as the
// test's own reader finds it.
bool is_clip(const fs::path& file) {
  const auto facts = test::read_wav(file);
  return facts && facts->format == 1 && facts->channels == 1 && facts->bits == 16 &&
         facts->sample_rate == 16000 && facts->frames() > 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The report as the manual describes it. Standard error, not a terminal:
// "[k/N] <what> PATH[: note]" per clip, <what> padded to ten letters.
// Standard output: a line of counts, then "  <what> PATH[: reason]" per
// input not converted, a reason's further lines indented by six spaces.
struct Report {
  // Per path, every fate said of it: "convertido", "link feito" (the
  // progress) and "falhou", "ignorado", "deixado de fora", "não iniciado"
  // (the summary). A failure is also in the progress; it is counted once.
  std::map<std::string, std::vector<std::string>> fates;
  std::map<std::string, std::string> reasons;
  std::map<std::string, long> counts;  // "Convertidos", "falhas", ...
  long progress_total = -1;            // N of the progress lines
  long progress_lines = 0;
  long progress_failures = 0;
  std::vector<std::string> unread;  // report lines this reader cannot place
};

// A path's text in one spelling, whatever the one it was written in: "/"
// between names, no repeated separator, no "." name. The report shows a
// path in the system's own spelling.
std::string plain(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  for (std::size_t at; (at = text.find("//", 1)) != std::string::npos;) text.erase(at, 1);
  for (std::size_t at; (at = text.find("/./")) != std::string::npos;) text.erase(at, 2);
  if (text.ends_with("/.")) text.resize(text.size() - 2);
  while (text.starts_with("./")) text.erase(0, 2);
  return text;
}

// The path a line names after `head`, among `paths`: the longest that the
// line goes on with and that is followed by ": " or the line's end.
std::optional<std::string> named_path(const std::string& line, std::size_t head,
                                      const std::vector<std::string>& paths) {
  std::optional<std::string> best;
  for (const std::string& path : paths) {
    if (line.compare(head, path.size(), path) != 0) continue;
    const std::string rest = line.substr(head + path.size());
    if ((rest.empty() || rest.starts_with(": ")) && (!best || path.size() > best->size())) {
      best = path;
    }
  }
  return best;
}

// Paths are read, and kept, in their plain() spelling.
Report read_report(const platform::ProcessResult& result, std::vector<std::string> paths) {
  for (std::string& path : paths) path = plain(path);
  Report report;
  static const std::regex progress(R"(^\[(\d+)/(\d+)\] (.{10}) )");
  for (const std::string& text : lines_of(result.err)) {
    const std::string line = plain(text);
    std::smatch match;
    if (!std::regex_search(line, match, progress)) continue;
    ++report.progress_lines;
    report.progress_total = std::stol(match[2]);
    std::string what = match[3];
    what.erase(what.find_last_not_of(' ') + 1);
    if (what == "falhou") {
      ++report.progress_failures;
      continue;  // named in the summary
    }
    const auto path = named_path(line, match.length(0), paths);
    if (!path) {
      report.unread.push_back(line);
      continue;
    }
    if (what != "ignorado") report.fates[*path].push_back(what);
  }
  bool counted = false;
  for (std::string line : lines_of(result.out)) {
    if (line.starts_with("Convertidos: ")) {
      counted = true;
      // "name: n, name: n, ... (elapsed time)"
      std::string counts = line.substr(0, line.rfind(" ("));
      for (std::size_t start = 0; start < counts.size();) {
        std::size_t end = counts.find(", ", start);
        if (end == std::string::npos) end = counts.size();
        const std::string item = counts.substr(start, end - start);
        const std::size_t colon = item.rfind(": ");
        report.counts[item.substr(0, colon)] = std::stol(item.substr(colon + 2));
        start = end + 2;
      }
      continue;
    }
    if (!counted || line.starts_with("      ")) continue;
    line = plain(line);
    bool placed = false;
    for (const char* what : {"falhou", "ignorado", "deixado de fora", "não iniciado"}) {
      const std::string head = std::string("  ") + what + " ";
      if (!line.starts_with(head)) continue;
      if (const auto path = named_path(line, head.size(), paths)) {
        report.fates[*path].push_back(what);
        const std::size_t colon = head.size() + path->size();
        report.reasons[*path] = colon < line.size() ? line.substr(colon + 2) : "";
        placed = true;
        break;
      }
    }
    if (!placed) report.unread.push_back(line);
  }
  return report;
}

// The report is whole and agrees with itself: each line names one of
// `paths`, every count is the number of its lines, and the progress counts
// every clip the summary counts.
void expect_consistent(const Report& report) {
  EXPECT_EQ(report.unread, std::vector<std::string>{});
  std::map<std::string, long> lines;
  for (const auto& [path, fates] : report.fates) {
    for (const std::string& what : fates) ++lines[what];
  }
  const auto count = [&](const char* name) {
    const auto found = report.counts.find(name);
    return found == report.counts.end() ? 0 : found->second;
  };
  EXPECT_EQ(count("Convertidos"), lines["convertido"]);
  EXPECT_EQ(count("ignorados"), lines["ignorado"]);
  EXPECT_EQ(count("falhas"), lines["falhou"]);
  EXPECT_EQ(count("falhas"), report.progress_failures);
  EXPECT_EQ(count("deixados de fora"), lines["deixado de fora"]);
  EXPECT_EQ(count("não iniciados"), lines["não iniciado"]);
  const long links = count("links") + count("links (como cópias)");
  EXPECT_EQ(links, lines["link feito"]);
  const long clips =
      count("Convertidos") + links + count("ignorados") + count("falhas") + count("não iniciados");
  if (report.progress_lines > 0) {
    EXPECT_EQ(report.progress_total, clips);
    EXPECT_EQ(report.progress_lines, clips - count("não iniciados"));
  } else {
    EXPECT_EQ(clips, 0);
  }
}

class ScanReport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    ASSERT_TRUE(fs::exists(test::cli_path())) << text_of(test::cli_path());
  }
  void TearDown() override {
    // Under wine a link made on the host's side is removed only from there.
    if (test::running_under_wine()) test::run_host_shell("rm -rf \"$1\"", {dir.path()});
  }

  platform::ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {text_of(test::cli_path()), "--ffmpeg", test::test_ffmpeg_path()});
    return platform::run_hidden(args);
  }

  test::TempDir dir{"varredura"};
  const fs::path pack = dir.path() / u8("pacote ção");
};

// One entry of the pack, and what the report says of it without and with
// --recursivo ("" where the entry is not met at all).
struct Entry {
  const char* path;  // below the pack, with "/"
  const char* plain;
  const char* recursive;
  const char* words;  // in the summary's reason, where it has one
};

TEST_F(ScanReport, EveryEntryAFolderHoldsIsConvertedOrNamedWithItsReason) {
  fs::create_directories(pack / "sub" / "fundo");
  fs::create_directories(pack / "vazia");
  fs::create_directories(pack / ".oculta");
  for (const char* name : {"boa.mp3", "sub/a.ogg", "sub/fundo/b.wav", "outra.aiff", "outra.au",
                           ".oculto.mp3", ".oculta/c.mp3"}) {
    test::make_tone(text_of(pack / u8(name)), 0.3);
  }
  test::write_file(pack / "quebrado.mp3", "isto não é áudio");
  test::write_file(pack / "leia.txt", "não é áudio");
  platform::copy_file_with_times(pack / "sub" / "fundo" / "b.wav",
                                 pack / "antigo_16000hz_mono_pcm16.wav");
  std::vector<Entry> entries = {
      {"boa.mp3", "convertido", "convertido", ""},
      {"quebrado.mp3", "falhou", "falhou", ""},
      {"leia.txt", "deixado de fora", "deixado de fora", "a extensão não é de áudio"},
      {"outra.aiff", "deixado de fora", "deixado de fora", "informe o arquivo como ENTRADA"},
      {"outra.au", "deixado de fora", "deixado de fora", "a extensão não é de áudio"},
      {".oculto.mp3", "deixado de fora", "deixado de fora", "arquivo oculto"},
      {".oculta", "deixado de fora", "deixado de fora", "pasta oculta"},
      {"antigo_16000hz_mono_pcm16.wav", "deixado de fora", "deixado de fora",
       "clipe gravado pelo próprio Quillmere"},
      {"sub", "deixado de fora", "",
       "subpasta não incluída: tem 2 arquivos de áudio; use --recursivo"},
      {"sub/a.ogg", "", "convertido", ""},
      {"sub/fundo/b.wav", "", "convertido", ""},
      {"vazia", "deixado de fora", "", "subpasta não incluída: não tem nenhum arquivo de áudio"},
  };
  // Links made on the host's side: under wine they show as what they lead
  // to, and the walk still ends.
  if (test::run_host_shell("ln -s sub \"$1/atalho\" && ln -s . \"$1/volta\"", {pack})) {
    entries.push_back({"atalho", "deixado de fora", "", "subpasta não incluída: tem 2 arquivos"});
    entries.push_back({"atalho/a.ogg", "", "convertido", ""});
    entries.push_back({"atalho/fundo/b.wav", "", "convertido", ""});
    entries.push_back({"volta", "deixado de fora", "deixado de fora", "para não andar em círculo"});
  } else {
    std::printf("[  NOTE    ] no host shell to make links: the link cases were not tried\n");
  }
#ifndef _WIN32
  // Never opened: the run would wait for ever on a pipe nobody writes.
  ASSERT_EQ(::mkfifo((pack / "cano.mp3").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((pack / "cano.txt").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("sumiu.mp3", (pack / "perdido.mp3").c_str()), 0);
  ASSERT_EQ(::symlink("sumiu.txt", (pack / "perdido.txt").c_str()), 0);
  entries.push_back({"cano.mp3", "falhou", "falhou", "não é um arquivo comum"});
  entries.push_back({"cano.txt", "deixado de fora", "deixado de fora", "não é um arquivo comum"});
  entries.push_back({"perdido.mp3", "falhou", "falhou", "link que não aponta para nenhum"});
  entries.push_back(
      {"perdido.txt", "deixado de fora", "deixado de fora", "link que não aponta para nenhum"});
#endif
  std::vector<std::string> paths;
  for (const Entry& entry : entries) paths.push_back(text_of(pack / u8(entry.path)));

  const fs::path out = dir.path() / u8("saída");
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive ? "--recursivo" : "without --recursivo");
    platform::remove_tree_quietly(out);
    std::vector<std::string> args = {"--saida", text_of(out), "-j", "2", text_of(pack)};
    if (recursive) args.insert(args.begin(), "--recursivo");
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;  // quebrado.mp3
    const Report report = read_report(result, paths);
    expect_consistent(report);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      SCOPED_TRACE(entry.path);
      const std::string expected = recursive ? entry.recursive : entry.plain;
      const auto fates = report.fates.find(plain(paths[i]));
      if (expected.empty()) {
        EXPECT_EQ(fates, report.fates.end()) << result.out << result.err;
        continue;
      }
      ASSERT_NE(fates, report.fates.end()) << result.out << result.err;
      EXPECT_EQ(fates->second, std::vector<std::string>{expected}) << result.out << result.err;
      if (*entry.words != '\0') {
        const std::string& reason = report.reasons.at(plain(paths[i]));
        EXPECT_NE(reason.find(entry.words), std::string::npos) << reason;
      }
      if (expected == "convertido") {
        const fs::path written = out / (recursive ? u8(entry.path).parent_path() : fs::path()) /
                                 u8(u8(entry.path).stem().string() + "_16000hz_mono_pcm16.wav");
        EXPECT_TRUE(is_clip(written)) << text_of(written);
      }
    }
  }
  // A file whose extension the scan does not take is converted when named.
  const auto named = run({"--saida", text_of(out), text_of(pack / "outra.aiff")});
  EXPECT_EQ(named.exit_code, 0) << named.out << named.err;
  EXPECT_TRUE(is_clip(out / "outra_16000hz_mono_pcm16.wav"));
#ifndef _WIN32
  // A pipe named itself is not opened either.
  const auto pipe = run({"--saida", text_of(out), text_of(pack / "cano.mp3")});
  EXPECT_EQ(pipe.exit_code, 1) << pipe.out << pipe.err;
  EXPECT_NE(pipe.out.find("  falhou " + text_of(pack / "cano.mp3") + ": não é um arquivo comum\n"),
            std::string::npos)
      << pipe.out;
#endif
}

// An input named more than once, in whatever spelling, or also found in a
// folder named, runs once and is counted once; nothing of it is a failure.
TEST_F(ScanReport, AnInputNamedMoreThanOnceRunsOnceAndCountsOnce) {
  const fs::path p4 = dir.path() / "p4";
  fs::create_directories(p4 / "sub");
  for (const char* name : {"a.mp3", "b.ogg", "sub/c.wav"}) {
    test::make_tone(text_of(p4 / u8(name)), 0.3);
  }
  const test::ScopedCurrentPath here(dir.path());
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  const struct {
    std::vector<std::string> args;       // beside --saida out
    std::vector<std::string> converted;  // each exactly once
    std::vector<std::string> left_out;   // each exactly once
    std::vector<std::string> written;    // below "out"
  } cases[] = {
      {{"p4", "p4/", "./p4", "p4" + sep},
       {"p4/a.mp3", "p4/b.ogg"},
       {"p4/sub"},
       {"a_16000hz_mono_pcm16.wav", "b_16000hz_mono_pcm16.wav"}},
      {{"p4/a.mp3", "p4/a.mp3", "./p4/a.mp3"}, {"p4/a.mp3"}, {}, {"a_16000hz_mono_pcm16.wav"}},
      {{"p4", "p4/a.mp3"},
       {"p4/a.mp3", "p4/b.ogg"},
       {"p4/sub"},
       {"a_16000hz_mono_pcm16.wav", "b_16000hz_mono_pcm16.wav"}},
      // A folder named itself is no subfolder left out of another.
      {{"p4", "p4/sub"},
       {"p4/a.mp3", "p4/b.ogg", "p4/sub/c.wav"},
       {},
       {"a_16000hz_mono_pcm16.wav", "b_16000hz_mono_pcm16.wav", "c_16000hz_mono_pcm16.wav"}},
      // The first naming says where it is written.
      {{"--recursivo", "p4", "p4/sub", "p4/sub/c.wav", "./p4/"},
       {"p4/a.mp3", "p4/b.ogg", "p4/sub/c.wav"},
       {},
       {"a_16000hz_mono_pcm16.wav", "b_16000hz_mono_pcm16.wav", "sub/c_16000hz_mono_pcm16.wav"}},
      {{"--recursivo", "p4/sub/c.wav", "p4"},
       {"p4/a.mp3", "p4/b.ogg", "p4/sub/c.wav"},
       {},
       {"a_16000hz_mono_pcm16.wav", "b_16000hz_mono_pcm16.wav", "c_16000hz_mono_pcm16.wav"}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const fs::path out = dir.path() / "out";
    platform::remove_tree_quietly(out);
    std::vector<std::string> args = {"--saida", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    // Every spelling the run could show, so that a second naming in any of
    // them would be read.
    std::vector<std::string> paths;
    for (const char* prefix : {"", "./"}) {
      for (const std::string name : {"p4/a.mp3", "p4/b.ogg", "p4/sub/c.wav", "p4/sub"}) {
        for (const std::string& spelt :
             {prefix + name, std::string(prefix) + "p4//" + name.substr(3)}) {
          paths.push_back(spelt);
          std::string native = spelt;
          std::replace(native.begin(), native.end(), '/', sep[0]);
          paths.push_back(native);
          paths.push_back(std::string(prefix) + "p4" + sep + name.substr(3));
        }
      }
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    const Report report = read_report(result, paths);
    expect_consistent(report);
    EXPECT_EQ(report.counts.at("falhas"), 0);
    // Each input once, whatever spelling the run shows it in.
    std::map<std::string, std::vector<std::string>> fates;
    for (const auto& [path, said] : report.fates) {
      std::string plain = path;
      std::replace(plain.begin(), plain.end(), '\\', '/');
      if (plain.starts_with("./")) plain = plain.substr(2);
      while (plain.find("//") != std::string::npos) plain.erase(plain.find("//"), 1);
      fates[plain].insert(fates[plain].end(), said.begin(), said.end());
    }
    std::map<std::string, std::vector<std::string>> expected;
    for (const std::string& name : c.converted) expected[name] = {"convertido"};
    for (const std::string& name : c.left_out) expected[name] = {"deixado de fora"};
    EXPECT_EQ(fates, expected) << result.out << result.err;
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (e.is_regular_file()) {
        written.push_back(text_of(e.path().lexically_relative(out).generic_u8string()));
        EXPECT_TRUE(is_clip(e.path())) << text_of(e.path());
      }
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.written);
  }
}

// Random folder trees of every kind of entry a scan meets, named once or
// in several spellings, with and without --recursivo: each entry is named
// exactly once, with the fate its kind calls for, and the counts agree.
// A fixed budget of seeds; a tree that finds a fault stays above as a
// named example.
TEST_F(ScanReport, RandomTreesHaveEveryEntryNamedOnceWithItsFate) {
  const fs::path tone = dir.path() / "tom.ogg";
  test::make_tone(text_of(tone), 0.2);
  const fs::path other_audio = dir.path() / "tom.aiff";
  test::make_tone(text_of(other_audio), 0.2);
  const fs::path out = dir.path() / u8("saída");
  enum Kind { audio, broken, text, other_extension, own_clip, hidden, folder, hidden_folder, pipe };
  const std::vector<std::string> stems = {"a", "Hora Certa", "identificação", "x-1", "b b", "Z"};
  const std::vector<std::string> audio_ends = {".mp3", ".OGG", ".wav", ".Flac", ".opus"};
  // Each tool run is slow under wine: fewer trees there.
  const unsigned seeds = test::running_under_wine() ? 6 : 20;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) {
      return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
    };
    platform::remove_tree_quietly(pack);
    platform::remove_tree_quietly(out);
    fs::create_directories(pack);
    // Relative path -> kind, and for a folder its audio files below.
    std::map<std::string, Kind> kinds;
    std::vector<std::string> folders = {""};
    const int count = 4 + static_cast<int>(pick(9));
    for (int i = 0; i < count; ++i) {
      const std::string parent = folders[pick(folders.size())];
      const std::string base = (parent.empty() ? "" : parent + "/");
      Kind kind = static_cast<Kind>(pick(9));
#ifdef _WIN32
      if (kind == pipe) kind = text;
#endif
      const std::string stem = stems[pick(stems.size())] + std::to_string(i);
      std::string name;
      switch (kind) {
        case audio:
        case broken:
          name = stem + audio_ends[pick(audio_ends.size())];
          break;
        case text:
          name = stem + ".txt";
          break;
        case other_extension:
          name = stem + ".aiff";
          break;
        case own_clip:
          name = stem + "_8000hz_mono_pcm16.wav";
          break;
        case hidden:
          name = "." + stem + ".mp3";
          break;
        case folder:
          name = stem;
          break;
        case hidden_folder:
          name = "." + stem;
          break;
        case pipe:
          name = stem + (pick(2) ? ".mp3" : ".txt");
          break;
      }
      const std::string relative = base + name;
      const fs::path where = pack / u8(relative);
      switch (kind) {
        case audio:
          platform::copy_file_with_times(tone, where);
          break;
        case broken:
        case text:
          test::write_file(where, "isto não é áudio");
          break;
        case other_extension:
          platform::copy_file_with_times(other_audio, where);
          break;
        case own_clip:
        case hidden:
          platform::copy_file_with_times(tone, where);
          break;
        case folder:
          fs::create_directories(where);
          folders.push_back(relative);
          break;
        case hidden_folder:
          fs::create_directories(where);
          platform::copy_file_with_times(tone, where / "dentro.mp3");
          break;
        case pipe:
#ifndef _WIN32
          ASSERT_EQ(::mkfifo(where.c_str(), 0644), 0);
#endif
          break;
      }
      kinds[relative] = kind;
    }
    const bool recursive = pick(2) == 1;
    // What --recursivo would take below a folder.
    const auto audio_below = [&](const std::string& folder) {
      std::size_t n = 0;
      for (const auto& [relative, kind] : kinds) {
        if (relative.starts_with(folder + "/") && (kind == audio || kind == broken)) ++n;
        if (relative.starts_with(folder + "/") && kind == pipe && relative.ends_with(".mp3")) ++n;
      }
      return n;
    };
    // The fate of each entry met, by the rules the manual gives. Entries
    // are only made in visible folders, which are met when recursive.
    std::map<std::string, std::pair<std::string, std::string>> expected;  // fate, words
    for (const auto& [relative, kind] : kinds) {
      if (relative.find('/') != std::string::npos && !recursive) continue;
      switch (kind) {
        case audio:
          expected[relative] = {"convertido", ""};
          break;
        case broken:
          expected[relative] = {"falhou", ""};
          break;
        case text:
        case other_extension:
          expected[relative] = {"deixado de fora", "a extensão não é de áudio"};
          break;
        case own_clip:
          expected[relative] = {"deixado de fora", "gravado pelo próprio Quillmere"};
          break;
        case hidden:
          expected[relative] = {"deixado de fora", "arquivo oculto"};
          break;
        case hidden_folder:
          expected[relative] = {"deixado de fora", "pasta oculta"};
          break;
        case folder:
          if (!recursive) {
            const std::size_t n = audio_below(relative);
            expected[relative] = {"deixado de fora",
                                  n == 0   ? "não tem nenhum arquivo de áudio"
                                  : n == 1 ? "tem 1 arquivo de áudio; use --recursivo"
                                           : "tem " + std::to_string(n) + " arquivos de áudio"};
          }
          break;
        case pipe:
          expected[relative] = {relative.ends_with(".mp3") ? "falhou" : "deixado de fora",
                                "não é um arquivo comum"};
          break;
      }
    }
    // The pack in one to three spellings, and maybe a file of it again.
    std::vector<std::string> args = {"--saida", text_of(out), "-j", "2"};
    if (recursive) args.push_back("--recursivo");
    const std::string spellings[] = {text_of(pack), text_of(pack) + "/", text_of(pack / ".")};
    const std::size_t named = 1 + pick(3);
    for (std::size_t i = 0; i < named; ++i) args.push_back(spellings[pick(3)]);
    for (const auto& [relative, fate] : expected) {
      if (fate.first == "convertido" && pick(3) == 0) args.push_back(text_of(pack / u8(relative)));
    }
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const auto result = run(args);
    std::vector<std::string> paths;
    for (const auto& [relative, kind] : kinds) paths.push_back(text_of(pack) + "/" + relative);
    const Report report = read_report(result, paths);
    expect_consistent(report);
    // Whatever spelling names it, each entry once.
    const std::string head = plain(text_of(pack) + "/");
    std::map<std::string, std::vector<std::string>> fates;
    std::map<std::string, std::string> reasons;
    for (const auto& [path, said] : report.fates) {
      const std::string relative = path.substr(head.size());
      fates[relative] = said;
      if (report.reasons.count(path)) reasons[relative] = report.reasons.at(path);
    }
    std::map<std::string, std::vector<std::string>> wanted;
    for (const auto& [relative, fate] : expected) wanted[relative] = {fate.first};
    EXPECT_EQ(fates, wanted) << result.out << result.err;
    for (const auto& [relative, fate] : expected) {
      if (fate.second.empty() || !reasons.count(relative)) continue;
      EXPECT_NE(reasons[relative].find(fate.second), std::string::npos)
          << relative << ": " << reasons[relative];
    }
    bool failed = false;
    for (const auto& [relative, fate] : expected) failed = failed || fate.first == "falhou";
    // Nothing to convert at all is a failure of its own.
    const bool converted = std::any_of(expected.begin(), expected.end(), [](const auto& item) {
      return item.second.first == "convertido";
    });
    EXPECT_EQ(result.exit_code, failed || !converted ? 1 : 0) << result.out << result.err;
  }
}

// --ffmpeg names the program itself: a folder, or nothing there, is a
// usage error before any file is looked at.
TEST_F(ScanReport, AnFfmpegThatIsNoFileIsAUsageError) {
  fs::create_directories(pack);
  test::make_tone(text_of(pack / "boa.mp3"), 0.3);
  const fs::path tools = u8(test::test_ffmpeg_path()).parent_path();
  struct Case {
    std::string ffmpeg;
    const char* words;
  };
  std::vector<Case> cases = {
      {text_of(tools), "é uma pasta"},
      {text_of(dir.path()), "é uma pasta"},
      {text_of(dir.path() / "nada" / "ffmpeg"), "ffmpeg não encontrado em"},
  };
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((dir.path() / "cano").c_str(), 0644), 0);
  cases.push_back({text_of(dir.path() / "cano"), "não é um arquivo comum"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ffmpeg);
    const auto result =
        platform::run_hidden({text_of(test::cli_path()), "--ffmpeg", c.ffmpeg, text_of(pack)});
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(pack / "boa_16000hz_mono_pcm16.wav"));
  }
}

// The program run with standard output going where nothing can be written
// (Linux: /dev/full, a full disk; Windows: a pipe whose reader has gone)
// and standard error into `err_file`; its exit status.
int run_with_lost_output(const std::vector<std::string>& argv, const fs::path& err_file) {
#ifdef _WIN32
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr, writer = nullptr;
  if (!CreatePipe(&reader, &writer, &inherit, 0)) return -1000;
  CloseHandle(reader);
  const HANDLE err = CreateFileW(err_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nullptr;
  start.hStdOutput = writer;
  start.hStdError = err;
  std::wstring command = platform::to_wide(platform::windows_command_line(argv));
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
  CloseHandle(writer);
  CloseHandle(err);
  if (!started) return -1001;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
#else
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1001;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1002;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
#endif
}

// A report that standard output did not take is a failure, whatever went
// well before it: the user would otherwise read success into a lost report.
TEST_F(ScanReport, AReportThatCannotBeWrittenFailsTheRun) {
#ifndef _WIN32
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
#endif
  fs::create_directories(pack);
  test::make_tone(text_of(pack / "boa.mp3"), 0.3);
  const fs::path clip = pack / "boa_16000hz_mono_pcm16.wav";
  const fs::path err_file = dir.path() / "erros.txt";
  const std::string cli = text_of(test::cli_path());
  const struct {
    const char* name;
    std::vector<std::string> argv;
  } cases[] = {
      {"a conversion", {cli, "--ffmpeg", test::test_ffmpeg_path(), text_of(pack / "boa.mp3")}},
      // A clip with nothing to say: only the summary line is lost.
      {"a check", {cli, "--verificar", text_of(clip)}},
      {"the help", {cli, "--help"}},
      {"the version", {cli, "--version"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_with_lost_output(c.argv, err_file), 1);
    const std::string err = test::read_file(err_file);
    EXPECT_NE(err.find("não foi possível escrever na saída padrão"), std::string::npos) << err;
  }
  // The conversion itself went well, and said so in its progress.
  EXPECT_TRUE(is_clip(clip));
}

}  // namespace
}  // namespace quillmere::cli
