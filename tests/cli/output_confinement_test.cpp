// The console program's promise about where it writes, over seeded random
// sandboxes: no byte outside --saida changes, no link inside it is written
// through (a link at an output's name gives way to the clip with
// --sobrescrever, and stays as it is without), no linked folder below it is
// written through, and what a killed run left under the program's
// temporary names beside the outputs is gone. Each case is a small tree of
// sources (an alias link among them), earlier outputs, links at output
// names leading out of --saida, into it and nowhere, linked folders, and
// leftover temporaries; the program runs once or twice, with and without
// --sobrescrever and kept names. Every clip has a length of its own, so a
// clip written through a link shows as the wrong length at the link's
// target. The host's own tools (find, sha256sum) take the picture of the
// sandbox before and after each run, so that links show as links under
// wine too.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_program.h"
#include "platform/paths.h"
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

// "." then eight lower-case hexadecimal digits then ".tmp".
bool temporary_named(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.size() != 13 || name[0] != '.' || name.substr(9) != ".tmp") return false;
  for (std::size_t i = 1; i < 9; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(name[i])) return false;
  }
  return true;
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// "a/b/../c" as "a/c"; paths are relative to the sandbox, with "/".
std::string normal(const std::string& path) {
  return text_of(u8(path).lexically_normal().generic_u8string());
}

// The sandbox as the host sees it: for each entry below it, "F <sha256>",
// "D" or "L <link text>".
struct Picture {
  std::string root;  // the host's path of the sandbox
  std::map<std::string, std::string> entries;

  char kind(const std::string& path) const {
    const auto it = entries.find(path);
    return it == entries.end() ? '-' : it->second[0];
  }
  std::string link_text(const std::string& path) const { return entries.at(path).substr(2); }

  // Where `path` leads, each of its components' links followed as the
  // system follows them; none when it leaves the sandbox or goes round.
  std::optional<std::string> follow(std::string path) const {
    for (int hop = 0; hop < 40; ++hop) {
      std::string prefix;
      bool moved = false;
      std::stringstream parts(path);
      for (std::string part; std::getline(parts, part, '/');) {
        prefix += (prefix.empty() ? "" : "/") + part;
        if (kind(prefix) != 'L') continue;
        const std::string text = link_text(prefix);
        std::string target;
        if (text.starts_with("/")) {
          if (!text.starts_with(root + "/")) return std::nullopt;
          target = text.substr(root.size() + 1);
        } else {
          target = normal(parent_of(prefix) + (parent_of(prefix).empty() ? "" : "/") + text);
        }
        path = normal(target + path.substr(prefix.size()));
        moved = true;
        break;
      }
      if (!moved) return path;
    }
    return std::nullopt;
  }
};

Picture take_picture(const fs::path& sandbox, const fs::path& scratch) {
  const fs::path list = scratch / "picture.txt";
  const bool taken = test::run_host_shell(
      "cd \"$1\" || exit 1\n"
      "{ pwd\n"
      "find . -mindepth 1 -type l -printf 'L\\t%p\\t%l\\n'\n"
      "find . -mindepth 1 -type d -printf 'D\\t%p\\n'\n"
      "find . -mindepth 1 -type f -exec sha256sum {} + | while IFS= read -r line; do\n"
      "  printf 'F\\t%s\\t%s\\n' \"${line#*  }\" \"${line%%  *}\"; done; } > \"$2\"",
      {sandbox, list});
  EXPECT_TRUE(taken);
  Picture picture;
  std::stringstream lines(test::read_file(list));
  std::getline(lines, picture.root);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t', 2);
    const std::string path = line.substr(4, tab == std::string::npos ? std::string::npos : tab - 4);
    const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
    picture.entries[path] = line.substr(0, 1) + (rest.empty() ? "" : " " + rest);
  }
  return picture;
}

// Lengths in seconds of the sources: each clip one of its own.
const double kLengths[] = {0.2, 0.3, 0.45, 0.6, 0.75, 0.9, 1.05};

struct Source {
  std::string path;  // below "fonte"
  int length = 0;    // index in kLengths
  bool alias = false;
};

class OutputConfinement : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    if (!test::run_host_shell("true")) GTEST_SKIP() << "no host shell to plant links with";
    for (std::size_t i = 0; i < std::size(kLengths); ++i) {
      const fs::path tone = tones.path() / ("tom" + std::to_string(i) + ".wav");
      test::make_tone(text_of(tone), kLengths[i], 16000, 1);
      tone_bytes.push_back(test::read_file(tone));
    }
  }

  test::TempDir tones{"tons"};
  test::TempDir scratch{"retratos"};
  std::vector<std::string> tone_bytes;
};

// One random case: the tree, the runs, the checks.
class Case {
 public:
  Case(unsigned seed, const std::vector<std::string>& tones, const fs::path& scratch)
      : random_(seed), tones_(tones), scratch_(scratch) {}

  Case(const Case&) = delete;
  Case& operator=(const Case&) = delete;
  // Under wine a link made on the host's side is removed only from there.
  ~Case() { test::run_host_shell("rm -rf \"$1\"/* \"$1\"/.[!.]*", {box_.path()}); }

  void run() {
    keep_ = coin();
    recursive_ = coin();
    make_sources();
    plant_output_tree();
    const int runs = coin() ? 2 : 1;
    for (int round = 0; round < runs; ++round) {
      SCOPED_TRACE("run " + std::to_string(round + 1));
      if (round > 0) change_between_runs();
      if (random_() % 8 == 0) {
        sources_as_output();
      } else {
        one_run(coin());
      }
      if (::testing::Test::HasFailure()) return;
    }
  }

 private:
  bool coin() { return random_() % 2 == 0; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[random_() % from.size()];
  }
  std::string hex_name() {
    char name[16];
    std::snprintf(name, sizeof name, ".%08x.tmp", static_cast<unsigned>(random_()));
    return name;
  }
  fs::path at(const std::string& path) const { return box_.path() / u8(path); }

  void make_sources() {
    const std::vector<std::string> pool = {"a.wav", "b.wav", "Core/c.wav", "Core/d.wav",
                                           "Core/Saudações/e.wav"};
    int length = 0;
    for (const std::string& path : pool) {
      if (coin()) continue;
      sources_.push_back({path, length++});
    }
    if (sources_.empty()) sources_.push_back({"a.wav", length++});
    for (const Source& source : sources_) {
      test::write_file(at("fonte/" + source.path), tones_[source.length]);
    }
    spare_length_ = length;
    // A link of the sources to another of their clips: with names kept, an
    // alias that the pack mirrors.
    if (fs::exists(at("fonte/a.wav")) && coin()) {
      fs::create_directories(at("fonte/Core"));
      links_ += "ln -s ../a.wav \"$1/fonte/Core/alias.wav\"\n";
      sources_.push_back({"Core/alias.wav", sources_.front().length, true});
    }
    test::write_file(at("fonte/" + hex_name()), "temporário de outro lugar");
    test::write_file(at("fora/casa.wav"), "não é do pacote");
    test::write_file(at("fora/" + hex_name()), "temporário de fora");
    test::write_file(at("fora_pasta/x.txt"), "pasta de fora");
  }

  // The clip of `source` this run writes, below "pronto"; none when the
  // run does not take it.
  std::optional<std::string> output_of(const Source& source) const {
    const std::string folder = parent_of(source.path);
    if (!recursive_ && !folder.empty()) return std::nullopt;
    std::string name = source.path.substr(folder.empty() ? 0 : folder.size() + 1);
    name = name.substr(0, name.rfind('.'));
    name += keep_ ? ".wav" : "_16000hz_mono_pcm16.wav";
    return "pronto/" + (folder.empty() ? "" : folder + "/") + name;
  }

  std::vector<std::string> outputs() const {
    std::vector<std::string> out;
    for (const Source& source : sources_) {
      if (const auto output = output_of(source)) out.push_back(*output);
    }
    return out;
  }

  void plant_output_tree() {
    test::write_file(at("pronto/guardado.wav"), "guardado");
    test::write_file(at("pronto/Outra/y.txt"), "outra pasta");
    test::write_file(at("pronto/" + hex_name()), "resto");
    test::write_file(at("pronto/.0123ABCD.tmp"), "do usuário");
    // The folders below --saida: made, linked out or in, or left to the run.
    std::set<std::string> linked;
    const auto folder = [&](const std::string& path, const std::string& inward) {
      if (linked.count(parent_of(path)) || !fs::exists(at(parent_of(path)))) return;
      switch (random_() % 4) {
        case 1:
          fs::create_directories(at(path));
          if (coin()) test::write_file(at(path + "/" + hex_name()), "resto");
          break;
        case 2:
          links_ += "ln -s \"$1/fora_pasta\" \"$1/" + path + "\"\n";
          linked.insert(path);
          break;
        case 3:
          links_ += "ln -s " + inward + " \"$1/" + path + "\"\n";
          linked.insert(path);
          break;
      }
    };
    folder("pronto/Core", "Outra");
    folder("pronto/Core/Saudações", "../Outra");
    // Earlier entries at the outputs' names.
    const std::vector<std::string> names = outputs();
    for (const std::string& output : names) {
      if (linked.count(parent_of(output)) || linked.count(parent_of(parent_of(output)))) continue;
      const std::string parent = parent_of(output);
      switch (random_() % 6) {
        case 1:
          test::write_file(at(output), "clipe antigo");
          break;
        case 2:
          fs::create_directories(at(parent));
          links_ += "ln -s \"$1/fora/casa.wav\" \"$1/" + output + "\"\n";
          break;
        case 3:
          fs::create_directories(at(parent));
          links_ += "ln -s \"$1/pronto/guardado.wav\" \"$1/" + output + "\"\n";
          break;
        case 4:
          fs::create_directories(at(parent));
          links_ += "ln -s \"$1/fora/nada.wav\" \"$1/" + output + "\"\n";
          break;
        case 5: {
          fs::create_directories(at(parent));
          const std::string other = pick(names);
          const std::string text =
              text_of(u8(other).lexically_relative(u8(parent)).generic_u8string());
          links_ += "ln -s \"" + text + "\" \"$1/" + output + "\"\n";
          break;
        }
      }
    }
    ASSERT_TRUE(test::run_host_shell(links_.empty() ? "true" : links_, {box_.path()})) << links_;
  }

  // Between two runs: the alias becomes a clip of its own, and links
  // appear where the first run wrote clips.
  void change_between_runs() {
    std::string script;
    for (Source& source : sources_) {
      if (source.alias && coin() && spare_length_ < static_cast<int>(std::size(kLengths))) {
        script += "rm \"$1/fonte/" + source.path + "\"\n";
        source.alias = false;
        source.length = spare_length_++;
        replaced_alias_ = source.path;
      }
    }
    const std::vector<std::string> names = outputs();
    for (const std::string& output : names) {
      if (random_() % 3 != 0 || !fs::is_regular_file(at(output))) continue;
      const std::string target = coin() ? "\"$1/fora/casa.wav\"" : "\"$1/" + pick(names) + "\"";
      script += "rm -f \"$1/" + output + "\" && ln -s " + target + " \"$1/" + output + "\"\n";
    }
    test::write_file(at("pronto/" + hex_name()), "resto");
    ASSERT_TRUE(test::run_host_shell(script.empty() ? "true" : script, {box_.path()})) << script;
    if (!replaced_alias_.empty()) {
      for (const Source& source : sources_) {
        if (source.path == replaced_alias_) {
          test::write_file(at("fonte/" + source.path), tones_[source.length]);
        }
      }
      replaced_alias_.clear();
    }
  }

  platform::ProcessResult program(std::vector<std::string> args) {
    args.insert(args.begin(),
                {text_of(test::cli_path()), "--ffmpeg", test::test_ffmpeg_path(), "-j", "2"});
    return platform::run_hidden(args);
  }

  // With names kept, an output folder that is the sources reached through a
  // link is refused before anything is touched.
  void sources_as_output() {
    SCOPED_TRACE("--saida through a link into the sources");
    if (!fs::exists(at("atalho"))) {
      ASSERT_TRUE(test::run_host_shell("ln -s \"$1/fonte\" \"$1/atalho\"", {box_.path()}));
    }
    const Picture before = take_picture(box_.path(), scratch_);
    const auto result = program({"--manter-nomes", "--recursivo", "--saida",
                                 text_of(at("atalho/pronto")), text_of(at("fonte"))});
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    EXPECT_EQ(take_picture(box_.path(), scratch_).entries, before.entries);
  }

  void one_run(bool overwrite) {
    SCOPED_TRACE(std::string(keep_ ? "--manter-nomes " : "") + (recursive_ ? "--recursivo " : "") +
                 (overwrite ? "--sobrescrever" : ""));
    const Picture before = take_picture(box_.path(), scratch_);
    std::vector<std::string> args = {"--saida", text_of(at("pronto")), text_of(at("fonte"))};
    if (keep_) args.insert(args.begin(), "--manter-nomes");
    if (recursive_) args.insert(args.begin(), "--recursivo");
    if (overwrite) args.insert(args.begin(), "--sobrescrever");
    const auto result = program(args);
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 1) << result.out << result.err;
    const Picture after = take_picture(box_.path(), scratch_);
    check(before, after, overwrite, result);
  }

  // The folder chain from "pronto" to `output`'s folder holds no link.
  static bool reached_without_links(const Picture& picture, const std::string& output) {
    for (std::string folder = parent_of(output); folder != "pronto"; folder = parent_of(folder)) {
      if (picture.kind(folder) == 'L') return false;
    }
    return true;
  }

  // The length a clip file holds, as the test's reader finds it; -1 for
  // anything but a 16-bit mono WAV at 16000 Hz.
  double clip_length(const std::string& path) const {
    const auto facts = test::read_wav(at(path));
    if (!facts || facts->format != 1 || facts->channels != 1 || facts->bits != 16 ||
        facts->sample_rate != 16000) {
      return -1;
    }
    return static_cast<double>(facts->frames()) / 16000;
  }

  // Whether the progress on standard error says that `source` was
  // converted ("[1/3] convertido CAMINHO").
  static bool reported_converted(const std::string& progress, const Source& source) {
    std::stringstream lines(progress);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t word = line.find("] convertido ");
      if (word == std::string::npos) continue;
      std::string input = line.substr(word + 13);
      for (char& c : input) c = c == '\\' ? '/' : c;
      if (input.ends_with("fonte/" + source.path)) return true;
    }
    return false;
  }

  void check(const Picture& before, const Picture& after, bool overwrite,
             const platform::ProcessResult& result) {
    const std::string said = result.out + result.err;
    // What the run may change: the entries at its outputs' names reached
    // through real folders, the folders to make for them, and the
    // temporaries beside them, which it must remove.
    std::map<std::string, const Source*> writable;
    std::set<std::string> swept_folders;
    std::set<std::string> new_folders;
    for (const Source& source : sources_) {
      const auto output = output_of(source);
      if (!output || !reached_without_links(before, *output)) continue;
      writable[*output] = &source;
      swept_folders.insert(parent_of(*output));
      for (std::string f = parent_of(*output); f != "pronto"; f = parent_of(f))
        new_folders.insert(f);
    }
    const auto swept = [&](const std::string& path, char kind) {
      return kind == 'F' && temporary_named(path) && swept_folders.count(parent_of(path));
    };
    for (const auto& [path, entry] : before.entries) {
      if (writable.count(path)) continue;
      if (swept(path, entry[0])) {
        EXPECT_EQ(after.kind(path), '-') << "a killed run's temporary stays: " << path;
        continue;
      }
      const auto it = after.entries.find(path);
      EXPECT_TRUE(it != after.entries.end() && it->second == entry)
          << "changed: " << path << " (" << entry << ")\n"
          << said;
    }
    for (const auto& [path, entry] : after.entries) {
      if (before.entries.count(path)) continue;
      EXPECT_TRUE(writable.count(path) || (entry == "D" && new_folders.count(path)))
          << "new: " << path << " (" << entry << ")\n"
          << said;
    }
    // Each output: its own clip, never another's, whenever the run says it
    // converted it, and untouched otherwise. A new name, an earlier clip
    // with --sobrescrever and a link to a file with it are converted; a
    // link that leads nowhere may be refused (on Linux) or replaced (under
    // wine, where it looks like nothing at all), never written through.
    for (const auto& [output, source] : writable) {
      SCOPED_TRACE(output);
      const double expected = kLengths[source->length];
      const char was = before.kind(output);
      const auto led_to = was == 'L' ? before.follow(output) : std::nullopt;
      const bool to_a_file = led_to && before.kind(*led_to) == 'F';
      const std::string earlier = before.entries.count(output) ? before.entries.at(output) : "-";
      const std::string now = after.entries.count(output) ? after.entries.at(output) : "-";
      const bool mirrored = source->alias && keep_;
      if (mirrored) {
        if (now == earlier) continue;
        // A mirrored alias: a relative link to the entry at its clip's name
        // in the pack, or a copy of what is there; nothing when that clip
        // failed.
        const std::string clip = *output_of(sources_.front());
        if (after.kind(output) == 'L') {
          const std::string text = after.link_text(output);
          EXPECT_FALSE(text.starts_with("/")) << text;
          EXPECT_EQ(normal(parent_of(output) + "/" + text), clip);
        } else if (after.kind(output) == 'F') {
          const auto copied = after.follow(clip);
          EXPECT_TRUE(copied && after.entries.count(*copied) &&
                      after.entries.at(*copied) == after.entries.at(output))
              << "not a copy of " << clip;
        } else {
          EXPECT_EQ(after.kind(output), was);
        }
        continue;
      }
      const bool converted = reported_converted(result.err, *source);
      if (was == '-' || (overwrite && (was == 'F' || to_a_file))) {
        EXPECT_TRUE(converted) << said;
      }
      if (!converted) {
        EXPECT_EQ(now, earlier) << said;
        continue;
      }
      ASSERT_EQ(after.kind(output), 'F') << said;
      EXPECT_NEAR(clip_length(output), expected, 0.05) << said;
    }
  }

  std::mt19937 random_;
  const std::vector<std::string>& tones_;
  const fs::path scratch_;
  test::TempDir box_{"confinamento"};
  bool keep_ = false;
  bool recursive_ = false;
  std::vector<Source> sources_;
  int spare_length_ = 0;
  std::string links_;
  std::string replaced_alias_;
};

TEST_F(OutputConfinement, NothingOutsideTheOutputFolderChangesAndNoLinkIsWrittenThrough) {
  // Fewer cases under wine, where every program start costs much more.
  const unsigned cases = test::running_under_wine() ? 8 : 16;
  for (unsigned seed = 1; seed <= cases; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Case(seed, tone_bytes, scratch.path()).run();
  }
}

}  // namespace
}  // namespace quillmere::cli
