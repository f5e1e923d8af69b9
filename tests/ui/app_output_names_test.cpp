// "Salvar como" under names that Windows refuses or changes: the promise is
// that the "OK" box names the file that was really written, under exactly
// that name, or that the conversion is refused before anything runs. Judged
// by the folder's own listing and a WAV reader written for the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app_jobs_fixture.h"
#include "gui/testing/driving.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "test_support.h"
#include "wav_reader.h"

namespace quillmere::ui {
namespace {

// A name drawn from Windows' forbidden characters, device names and
// trailing dots and spaces, among ordinary letters; never a separator.
std::string random_name(std::mt19937& random) {
  static const std::vector<std::string> pieces = {"a",  "b", "z", "0", "7",  "ç",    "é",   " ",
                                                  ".",  "-", "_", "(", "%",  "<",    ">",   ":",
                                                  "\"", "|", "?", "*", "\t", "\x01", "\x1f"};
  static const std::vector<std::string> devices = {
      "CON", "prn", "Aux", "nul", "COM1", "lpt9", "COM\xC2\xB9", "CONIN$", "conout$"};
  static const std::vector<std::string> endings = {"", "", ".", "..", " ", " .", ". ", "  ."};
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  std::string name;
  switch (random() % 4) {
    case 0:
      name = pick(devices) + (random() % 2 ? ".wav" : "");
      break;
    case 1:
      name = "keep.wav";  // the earlier clip's name
      break;
    default:
      for (unsigned i = 0, n = 1 + random() % 8; i < n; ++i) name += pick(pieces);
      if (random() % 2) name += ".wav";
  }
  return name + pick(endings);
}

class OutputNames : public AppJobs {
 protected:
  void SetUp() override {
    AppJobs::SetUp();
    if (IsSkipped()) return;
    pick_input(make_mp3("nomes.mp3", 0.3));
    ASSERT_TRUE(wait_for_duration());
    test::write_file(keep, "clipe anterior");
  }

  // Converts to `name` in the folder and checks the promise.
  void convert_to(const std::string& name) {
    SCOPED_TRACE("\"" + name + "\"");
    app->output_var.set(platform::path_to_utf8(out.path()) + "/" + name);
    const std::vector<std::string> before = test::names_in(out.path());
    const std::string keep_before = test::read_file(keep);
    dialogs.boxes.clear();
    gui::testing::press(*app->convert_button);
    if (!dialogs.boxes.empty()) {
      // Refused at the press: no job began, nothing new in the folder.
      ++refused;
      EXPECT_EQ(dialogs.boxes[0].title, "Erro");
      EXPECT_TRUE(app->download_button->enabled()) << "the window went busy";
      gui::testing::process_events();
      EXPECT_EQ(dialogs.boxes.size(), 1u);
      EXPECT_EQ(test::names_in(out.path()), before);
      EXPECT_EQ(test::read_file(keep), keep_before);
      return;
    }
    ASSERT_TRUE(
        pump_until([&] { return !dialogs.boxes.empty() && app->download_button->enabled(); }));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const auto& box = dialogs.boxes[0];
    ASSERT_EQ(box.title, "OK") << box.text;
    const std::string lead = "Convertido com sucesso:\n";
    ASSERT_EQ(box.text.rfind(lead, 0), 0u) << box.text;
    const fs::path named = platform::path_from_utf8(box.text.substr(lead.size()));
    const std::string file = platform::path_to_utf8(named.filename());
    // The name shown is one the folder holds, spelt exactly so.
    const std::vector<std::string> after = test::names_in(out.path());
    ASSERT_NE(std::find(after.begin(), after.end(), file), after.end())
        << "the box names \"" << file << "\", which is not in the folder";
    EXPECT_TRUE(fs::equivalent(named.parent_path(), out.path()));
    const auto wav = test::read_wav(out.path() / named.filename());
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->sample_rate, 16000u);
    EXPECT_EQ(wav->channels, 1);
    ++saved;
    if (file == "keep.wav") {
      test::write_file(keep, "clipe anterior");
    } else {
      EXPECT_EQ(test::read_file(keep), keep_before);
      fs::remove(out.path() / named.filename());
    }
    EXPECT_EQ(test::names_in(out.path()), before);
  }

  TempDir out{"nomes do windows"};
  const fs::path keep = out.path() / "keep.wav";
  int refused = 0;
  int saved = 0;
};

// Found by hand and by the seeded draw below.
TEST_F(OutputNames, NamedExamples) {
  const struct {
    const char* name;
    bool refused_on_windows;
  } cases[] = {
      {"keep.wav.", true},    {"keep.wav  .", true}, {"a*b.wav", true},   {"a?b.wav", true},
      {"a<b>.wav", true},     {"a|b.wav", true},     {"x:y.wav", true},   {"aspas\".wav", true},
      {"CON.wav", true},      {"nul", true},         {"lpt9.wav", true},  {"COM\xC2\xB9.wav", true},
      {"a\tb.wav", true},     {"...", true},         {"keep.wav", false}, {"a. b.wav", false},
      {" início.wav", false}, {"keep.wav ", false},
  };
  for (const auto& c : cases) {
    const int refused_before = refused;
    convert_to(c.name);
    EXPECT_EQ(refused - refused_before, platform::kWindows && c.refused_on_windows ? 1 : 0)
        << c.name;
  }
}

TEST_F(OutputNames, EverySavedNameIsTheFileWrittenOrRefusedBeforeAnythingRuns) {
  std::mt19937 random(20261217);
  // Each saved name is a real conversion, seconds each under wine.
  const int rounds = test::running_under_wine() ? 30 : 40;
  for (int round = 0; round < rounds && !HasFatalFailure(); ++round) {
    convert_to(random_name(random));
  }
  std::cout << "[ note ] " << saved << " names saved, " << refused << " refused\n";
  EXPECT_GT(saved, 0);
  if (platform::kWindows) {
    EXPECT_GT(refused, 0);
  }
}

}  // namespace
}  // namespace quillmere::ui
