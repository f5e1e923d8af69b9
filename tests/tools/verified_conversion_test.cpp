// The conversion as the window and the console make it, with the real
// ffmpeg of the build under test: the canonical header, the checked length,
// and failures that leave an earlier clip exactly as it was.
#include "tools/verified_conversion.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "misread_mp3.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"
#include "tools/tool_locator.h"

namespace quillmere::tools {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::ScopedEnv;

std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

class VerifiedConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    fs::create_directories(in_dir);
    fs::create_directories(out_dir);
  }

  // A stereo MP3 carrying the tags a music library leaves in files.
  void make_tagged_mp3(double seconds) {
    const auto result = platform::run_hidden(
        {test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds), "-ac", "2",
         "-metadata", "title=Hora certa", "-metadata", "artist=PY2XXX Repetidora", "-metadata",
         "comment=Gravado na estação", platform::path_to_utf8(input)});
    ASSERT_EQ(result.exit_code, 0) << result.err;
  }

  Conversion conversion(const fs::path& ffmpeg, int rate = 16000) const {
    Conversion c;
    c.ffmpeg = ffmpeg;
    c.input = input;
    c.output = output;
    c.sample_rate = rate;
    return c;
  }
  fs::path real_ffmpeg() const { return platform::path_from_utf8(test::test_ffmpeg_path()); }

  test::TempDir dir{"conversão verificada"};
  const fs::path in_dir = dir.path() / platform::path_from_utf8("Músicas");
  const fs::path out_dir = dir.path() / platform::path_from_utf8("Saída SvxLink");
  fs::path input = in_dir / platform::path_from_utf8("Identificação.mp3");
  const fs::path output = out_dir / platform::path_from_utf8("identificação.wav");
};

TEST_F(VerifiedConversion, TaggedStereoMp3GivesTheCanonical44ByteHeader) {
  make_tagged_mp3(2.0);
  for (const int rate : {16000, 8000}) {
    SCOPED_TRACE(rate);
    convert_verified(conversion(real_ffmpeg(), rate));
    const std::string b = test::read_file(output);
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(b.substr(12, 4), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    EXPECT_EQ(le32(b, 4), le32(b, 40) + 36);
    EXPECT_EQ(le32(b, 24), static_cast<std::uint32_t>(rate));
    EXPECT_EQ(b.find("LIST"), std::string::npos);
    EXPECT_EQ(b.find("Lavf"), std::string::npos);
    EXPECT_EQ(test::names_in(out_dir), std::vector<std::string>{"identificação.wav"});
  }
}

TEST_F(VerifiedConversion, ACutIsCheckedAgainstTheLengthAskedFor) {
  make_tagged_mp3(4.0);
  Conversion c = conversion(real_ffmpeg());
  c.trim_start = 1.0;
  c.trim_end = 3.5;
  c.expected = clips::ExpectedLength{2.5, false};
  convert_verified(c);
  const std::string clip = test::read_file(output);
  EXPECT_NEAR((static_cast<double>(clip.size()) - 44) / 32000, 2.5, clips::kLengthTolerance);

  // A clip that comes out shorter than its cut is not success, and the
  // earlier clip stays.
  c.trim_start = 3.0;
  c.trim_end = 6.0;
  c.expected = clips::ExpectedLength{3.0, false};
  const std::string error = error_of([&] { convert_verified(c); });
  EXPECT_NE(error.find("incompleto ou inválido"), std::string::npos) << error;
  EXPECT_NE(error.find("mas o corte pede 3,000 s"), std::string::npos) << error;
  EXPECT_EQ(test::read_file(output), clip);
  // Cut up to an end that was only estimated: the input's true end counts.
  c.expected = clips::ExpectedLength{3.0, true};
  convert_verified(c);
  EXPECT_NEAR((static_cast<double>(fs::file_size(output)) - 44) / 32000, 1.0,
              clips::kLengthTolerance);
}

// An MP3 whose length the probe reads as some 26 s holds 12 s of audio. A
// cut that runs past the real end is the same failure with the options for
// the air as without them: the cut asked for is not there to be written.
TEST_F(VerifiedConversion, ACutPastTheRealEndFailsAlikeWithAndWithoutTheAirOptions) {
  test::make_misread_mp3(platform::path_to_utf8(input), 12.0);
  const struct {
    const char* name;
    AirOptions air;
  } options[] = {
      {"plain", {false, false}},
      {"normalized", {true, false}},
      {"silence cut", {false, true}},
      {"both", {true, true}},
  };
  for (const auto& o : options) {
    SCOPED_TRACE(o.name);
    fs::remove(output);
    Conversion c = conversion(real_ffmpeg());
    c.air = o.air;
    c.trim_start = 4.0;
    c.trim_end = 20.0;
    c.expected = clips::ExpectedLength{16.0, false};
    const std::string error = error_of([&] { convert_verified(c); });
    EXPECT_NE(error.find("incompleto ou inválido"), std::string::npos) << error;
    EXPECT_NE(error.find("mas o corte pede 16,000 s"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(test::names_in(out_dir), std::vector<std::string>{});

    // Within the real audio the same input converts, with the length asked.
    c.trim_end = 10.0;
    c.expected = clips::ExpectedLength{6.0, false};
    convert_verified(c);
    EXPECT_NEAR((static_cast<double>(fs::file_size(output)) - 44) / 32000, 6.0,
                clips::kLengthTolerance);
  }
}

// A cut from the input's end or past it: ffmpeg writes a whole header
// with no sample after it and says nothing. That is no clip, whatever
// length the cut allowed.
TEST_F(VerifiedConversion, AClipWithNoSoundIsAFailureAndTheEarlierClipStays) {
  input = in_dir / "dois segundos.wav";  // a WAV's length is exact
  test::make_tone(platform::path_to_utf8(input), 2.0);
  convert_verified(conversion(real_ffmpeg()));
  const std::string earlier = test::read_file(output);
  ASSERT_GT(earlier.size(), 44u + 60000);
  const struct {
    const char* name;
    double start;
    double end;
    std::optional<clips::ExpectedLength> expected;
  } cases[] = {
      {"from the end", 2.0, 3.0, clips::ExpectedLength{1.0, true}},
      {"past the end", 5.0, 6.0, clips::ExpectedLength{1.0, true}},
      {"past the end, length unknown", 5.0, 6.0, std::nullopt},
      {"past the end, a length that must be met", 5.0, 6.0, clips::ExpectedLength{1.0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Conversion request = conversion(real_ffmpeg());
    request.trim_start = c.start;
    request.trim_end = c.end;
    request.expected = c.expected;
    const std::string error = error_of([&] { convert_verified(request); });
    EXPECT_NE(error.find("sem nenhum som"), std::string::npos) << error;
    EXPECT_NE(error.find("Nada foi salvo."), std::string::npos) << error;
    EXPECT_EQ(test::read_file(output), earlier);
    EXPECT_EQ(test::names_in(out_dir), std::vector<std::string>{"identificação.wav"});
  }
}

// Both ways of writing the clip: ffmpeg's, and the program's own from one
// decode when an option for the air is on (the decode's floats spilt to a
// second temporary file, which goes too).
TEST_F(VerifiedConversion, FailuresLeaveTheEarlierClipAndNoTemporaryFile) {
  make_tagged_mp3(1.0);
  const fs::path fake = dir.path() / "falso" / platform::path_from_utf8(tool_file_name("ffmpeg"));
  fs::create_directories(fake.parent_path());
  fs::copy_file(platform::path_from_utf8(test::fake_tool_path()), fake);
  const struct {
    const char* name;
    bool real;
    const char* exit_code;
    const char* err;
    const char* message;
    const char* levelled_message;
  } cases[] = {
      {"fails with its reason", false, "1", "  o codec falhou\\n", "o codec falhou",
       "o codec falhou"},
      {"fails silently", false, "1", "", "Falha ao converter.", "Falha ao converter."},
      // A full disk while writing the trailer: ffmpeg says so and exits 0.
      {"exit 0 with a message", false, "0",
       "Error writing trailer of x.tmp: No space left on device\\n",
       "Error writing trailer of x.tmp: No space left on device",
       "Error writing trailer of x.tmp: No space left on device"},
      // No sample decoded is a silent cut for the measure.
      {"exit 0, nothing written", false, "0", "", "menor que um cabeçalho WAV", "só silêncio"},
      {"input gone", true, "", "", "sumiu.mp3", "sumiu.mp3"},
  };
  test::write_file(output, "clipe anterior, intacto");
  for (const bool levelled : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (levelled ? ", levelled" : ""));
      ScopedEnv code{"QM_FAKE_EXIT", std::string(c.exit_code)};
      ScopedEnv err{"QM_FAKE_ERR", std::string(c.err)};
      Conversion request = conversion(c.real ? real_ffmpeg() : fake);
      if (c.real) request.input = in_dir / "sumiu.mp3";
      request.air = {levelled, levelled};
      const std::string error = error_of([&] { convert_verified(request); });
      EXPECT_NE(error.find(levelled ? c.levelled_message : c.message), std::string::npos) << error;
      EXPECT_EQ(test::read_file(output), "clipe anterior, intacto");
      EXPECT_EQ(test::names_in(out_dir), std::vector<std::string>{"identificação.wav"});
    }
  }
}

// A conversion told to stop (the window has closed) saves nothing, also
// one whose clip is finished and checked: the earlier clip stays byte for
// byte and no temporary file is left, in both ways of writing the clip. The
// question comes once the clip is written, so a stop asked for meanwhile
// counts.
TEST_F(VerifiedConversion, AStoppedConversionSavesNothingAndLeavesNothing) {
  make_tagged_mp3(1.0);
  test::write_file(output, "clipe anterior, intacto");
  for (const bool levelled : {false, true}) {
    SCOPED_TRACE(levelled ? "levelled" : "by ffmpeg");
    Conversion request = conversion(real_ffmpeg());
    request.air = {levelled, false};
    int asked = 0;
    request.stopped = [&] { return ++asked > 0; };
    EXPECT_EQ(error_of([&] { convert_verified(request); }), "Conversão interrompida.");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(test::read_file(output), "clipe anterior, intacto");
    EXPECT_EQ(test::names_in(out_dir), std::vector<std::string>{"identificação.wav"});
    // Not stopped, the same request saves the clip.
    request.stopped = [] { return false; };
    EXPECT_EQ(error_of([&] { convert_verified(request); }), "");
    EXPECT_NE(test::read_file(output), "clipe anterior, intacto");
    EXPECT_EQ(test::names_in(out_dir), std::vector<std::string>{"identificação.wav"});
    test::write_file(output, "clipe anterior, intacto");
  }
}

// A disk that fills up while ffmpeg writes: a small file system that the
// test run mounts beside the build (see tests/support/small_disk.sh).
TEST_F(VerifiedConversion, AFullDiskIsAnErrorAndTheEarlierClipStays) {
#ifdef _WIN32
  std::string where = "Z:" QM_SMALL_DISK_DIR;
  std::replace(where.begin(), where.end(), '/', '\\');
#else
  const std::string where = QM_SMALL_DISK_DIR;
#endif
  const fs::path disk = platform::path_from_utf8(where);
  if (!fs::exists(disk / ".mounted")) {
    GTEST_SKIP() << "no small file system could be mounted at " << where
                 << " (mounting needs root); the full disk is not tried";
  }
  make_tagged_mp3(10.0);  // 320 kB at 16000 Hz, more than the disk holds
  const fs::path folder = disk / platform::path_from_utf8("clipes cheios");
  for (const bool levelled : {false, true}) {
    SCOPED_TRACE(levelled ? "levelled, the decode spilt" : "written by ffmpeg");
    fs::remove_all(folder);
    fs::create_directories(folder);
    Conversion c = conversion(real_ffmpeg());
    c.output = folder / "hora.wav";
    c.air = {levelled, false};
    test::write_file(c.output, "clipe anterior");
    const std::string error = error_of([&] { convert_verified(c); });
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(test::read_file(c.output), "clipe anterior");
    EXPECT_EQ(test::names_in(folder), std::vector<std::string>{"hora.wav"});
  }
  fs::remove_all(folder);
}

// The longest name a file may have is saved: the temporary clip beside it
// has a short name of its own, not the output's name grown longer. On Linux
// a name holds 255 bytes (here with two-byte letters); the Windows build
// under wine meets the host's limit at 255 letters of one byte each.
TEST_F(VerifiedConversion, TheLongestLegalNameIsSaved) {
  make_tagged_mp3(0.5);
  std::string name;
  if (!test::running_under_wine()) {
    while (name.size() + 2 <= 251) name += "ã";
  }
  name += std::string(251 - name.size(), 'n') + ".wav";
  ASSERT_EQ(name.size(), 255u);
  Conversion c = conversion(real_ffmpeg());
  c.output = out_dir / platform::path_from_utf8(name);
  for (const char* round : {"new", "replacing the first"}) {
    SCOPED_TRACE(round);
    EXPECT_EQ(error_of([&] { convert_verified(c); }), "");
    const std::string clip = test::read_file(c.output);
    EXPECT_EQ(clip.substr(0, 4), "RIFF");
    EXPECT_NEAR((static_cast<double>(clip.size()) - 44) / 32000, 0.5, clips::kLengthTolerance);
    EXPECT_EQ(test::names_in(out_dir), std::vector<std::string>{name});
  }
}

#ifndef _WIN32
// Sets the process's umask for its life, then puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// SvxLink runs as its own user and reads the clips the sysop's account
// makes: a new clip gets the permissions any new file gets under the umask
// in force, and a clip that replaces an earlier file keeps that file's.
// stat() is the judge.
TEST_F(VerifiedConversion, ANewClipGetsANewFilesPermissionsAndAReplacedOneKeepsItsOwn) {
  make_tagged_mp3(0.5);
  const struct {
    mode_t umask;
    std::optional<mode_t> earlier;
    mode_t expected;
  } cases[] = {
      {022, std::nullopt, 0644}, {002, std::nullopt, 0664}, {027, std::nullopt, 0640},
      {077, std::nullopt, 0600}, {077, 0644, 0644},         {022, 0600, 0600},
      {000, 0640, 0640},         {022, 0604, 0604},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.umask) + ", earlier file " +
                 (c.earlier ? std::to_string(*c.earlier) : std::string("none")));
    fs::remove(output);
    if (c.earlier) {
      test::write_file(output, "clipe anterior");
      ASSERT_EQ(::chmod(output.c_str(), *c.earlier), 0);
    }
    {
      const ScopedUmask mask(c.umask);
      EXPECT_EQ(error_of([&] { convert_verified(conversion(real_ffmpeg())); }), "");
    }
    EXPECT_EQ(mode_of(output), c.expected);
    EXPECT_EQ(test::read_file(output).substr(0, 4), "RIFF");
    EXPECT_EQ(test::names_in(out_dir), std::vector<std::string>{"identificação.wav"});
  }
}

// A link at the output names the file it leads to: the clip lands there,
// in place of an earlier clip or as a new file, and the link stays the
// same link (a pack's aliases are such links). lstat and readlink, through
// std::filesystem, are the judges.
TEST_F(VerifiedConversion, ALinkAtTheOutputLeadsTheClipToWhereItPoints) {
  make_tagged_mp3(0.5);
  const fs::path pack = dir.path() / "pacote";
  fs::create_directories(pack);
  fs::create_symlink(pack / "cadeia.wav", out_dir / "meio.wav");
  const struct {
    const char* what;
    const char* link;
    fs::path points_to;
    fs::path target;
    bool earlier;
  } cases[] = {
      {"an earlier clip", "online.wav", pack / "online.wav", pack / "online.wav", true},
      {"an earlier clip, relative", "relativo.wav", "../pacote/relativo.wav", pack / "relativo.wav",
       true},
      {"a chain of links", "cadeia.wav", out_dir / "meio.wav", pack / "cadeia.wav", true},
      {"nothing yet", "novo.wav", pack / "novo.wav", pack / "novo.wav", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path link = out_dir / c.link;
    fs::create_symlink(c.points_to, link);
    if (c.earlier) test::write_file(c.target, "clipe anterior");
    Conversion request = conversion(real_ffmpeg());
    request.output = link;
    EXPECT_EQ(error_of([&] { convert_verified(request); }), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.points_to);
    const std::string clip = test::read_file(c.target);
    EXPECT_EQ(clip.substr(0, 4), "RIFF");
    EXPECT_NEAR((static_cast<double>(clip.size()) - 44) / 32000, 0.5, clips::kLengthTolerance);
  }
  // No temporary clip stays anywhere.
  EXPECT_EQ(test::names_in(pack),
            (std::vector<std::string>{"cadeia.wav", "novo.wav", "online.wav", "relativo.wav"}));
  EXPECT_EQ(test::names_in(out_dir), (std::vector<std::string>{"cadeia.wav", "meio.wav", "novo.wav",
                                                         "online.wav", "relativo.wav"}));
}
#endif

}  // namespace
}  // namespace quillmere::tools
