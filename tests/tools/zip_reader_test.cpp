/*
 * Tests the ZIP reader in three ways: how `member_path_parts` splits member names into folder
 * parts under POSIX and Windows rules, how `ZipReader` lists and extracts archives served by the
 * local HTTPS fixture, and how it fails on archives damaged on purpose. For damage, `Layout` reads
 * the end record and the central directory of a served archive to find each member's header
 * offsets. A case's lambda then patches those bytes, `write` saves them to the fixture's temporary
 * folder, and the reader opens the result.
 */
#include "tools/zip_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "local_https.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace quillmere::tools {
namespace {

using Parts = std::vector<std::string>;
using test::error_of;

// What the fixture's fake programs hold (tests/support/https_server.py).
std::string fake_program(const std::string& name) {
  // Each line is the prefix, the name and a newline, repeated 50 times; for "ffmpeg" that is 15
  // bytes a line, 750 in all.
  std::string one = "MZ fake " + name + "\n", all;
  for (int i = 0; i < 50; ++i) all += one;
  return all;
}

// Every name is split once under POSIX rules and once under Windows rules. Under Windows rules it
// either yields the same parts or throws; no case expects Windows to yield different parts.
TEST(MemberPathParts, DropsWhatWouldLeaveTheFolderAndRefusesWhatWindowsReadsOtherwise) {
  const struct {
    const char* name;
    Parts posix;           // parts by the rules of both systems ...
    bool windows_refuses;  // ... unless Windows refuses the name
  } cases[] = {
      {"top/bin/ffmpeg.exe", {"top", "bin", "ffmpeg.exe"}, false},
      {"top\\bin\\ffmpeg.exe", {"top", "bin", "ffmpeg.exe"}, false},
      {"../../top/bin/x.exe", {"top", "bin", "x.exe"}, false},
      {"..\\..\\top\\x.exe", {"top", "x.exe"}, false},
      {"/etc/passwd", {"etc", "passwd"}, false},
      {"\\\\server\\share\\x", {"server", "share", "x"}, false},
      {"C:/Windows/x.exe", {"Windows", "x.exe"}, false},
      {"C:x.exe", {"x.exe"}, false},
      {"a/./b//c/", {"a", "b", "c"}, false},
      {"a/../..", {"a"}, false},
      {"..", {}, false},
      {"", {}, false},
      {"Música/ção.exe", {"Música", "ção.exe"}, false},
      {"top/bin/nul.exe", {"top", "bin", "nul.exe"}, true},
      {"COM1/x", {"COM1", "x"}, true},
      {"top/bin/ffmpeg.exe:evil", {"top", "bin", "ffmpeg.exe:evil"}, true},
      {"a/C:/b", {"a", "C:", "b"}, true},
      {"top/x.exe.", {"top", "x.exe."}, true},
      {"top/x.exe ", {"top", "x.exe "}, true},
      {"...", {"..."}, true},
      {"a?b", {"a?b"}, true},
      {"console/compile.exe", {"console", "compile.exe"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(member_path_parts(c.name, false), c.posix) << c.name;
    // Only names that Windows would read some other way (device names, stream colons, trailing
    // dots or spaces, wildcards) throw, and they throw only in Windows mode.
    if (c.windows_refuses) {
      EXPECT_THROW(member_path_parts(c.name, true), Error) << c.name;
    } else {
      EXPECT_EQ(member_path_parts(c.name, true), c.posix) << c.name;
    }
  }
  for (bool windows : {false, true}) {
    // The explicit length of 3 keeps the embedded NUL inside the string. Both the NUL and the
    // invalid UTF-8 byte are refused under both rule sets.
    EXPECT_THROW(member_path_parts(std::string("a\0b", 3), windows), Error);
    EXPECT_THROW(member_path_parts("bad\xFF.exe", windows), Error);
  }
}

class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = test::local_https();
    // Skipping in `SetUp` also skips the test body, so `server` is never used while it is null.
    if (!server) GTEST_SKIP() << "needs the https_server fixture";
  }
  std::string bytes_of(const std::string& name) { return test::read_file(server->archive(name)); }
  fs::path write(const std::string& bytes) {
    // The file name is fixed, so each call overwrites the archive written by the previous case.
    const fs::path p = dir.path() / "arquivo de teste.zip";
    test::write_file(p, bytes);
    return p;
  }
  const test::LocalHttps* server = nullptr;
  test::TempDir dir{"Leitor ZIP"};
};

TEST_F(ZipReaderTest, ListsInCentralDirectoryOrderAndExtractsEveryForm) {
  const struct {
    const char* archive;
    Parts names;
  } cases[] = {
      {"realistic.zip",
       {"ffmpeg-7.1-essentials_build/LICENSE", "ffmpeg-7.1-essentials_build/README.txt",
        "ffmpeg-7.1-essentials_build/bin/ffmpeg.exe", "ffmpeg-7.1-essentials_build/bin/ffplay.exe",
        "ffmpeg-7.1-essentials_build/bin/ffprobe.exe",
        "ffmpeg-7.1-essentials_build/doc/ffmpeg.html",
        "ffmpeg-7.1-essentials_build/presets/libvpx-1080p.ffpreset"}},
      {"zip64.zip", {"top/bin/ffmpeg.exe", "top/bin/ffprobe.exe"}},     // ZIP64 records
      {"streamed.zip", {"top/bin/ffmpeg.exe", "top/bin/ffprobe.exe"}},  // data descriptors
      {"mixed_case.zip", {"Top\\BIN\\FFmpeg.EXE", "Top\\BIN\\FFprobe.EXE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    ZipReader zip(server->archive(c.archive));
    EXPECT_EQ(zip.names(), c.names);
    const fs::path out = dir.path() / c.archive;
    // Members are extracted one by one by their index in `names()`, into a folder named after the
    // archive, so no two cases share output.
    for (std::size_t i = 0; i < zip.names().size(); ++i) zip.extract(i, out);
    zip.close();
    // With more than two names, index 2 is the first program in realistic.zip (bin/ffmpeg.exe).
    // Otherwise index 0 is ffmpeg. `member_relative_path` also maps the backslash names of
    // mixed_case.zip to a real path.
    const fs::path ffmpeg =
        out / member_relative_path(c.names.size() > 2 ? c.names[2] : c.names[0]);
    EXPECT_EQ(test::read_file(ffmpeg), fake_program("ffmpeg"));
  }
}

// Offsets of the records of a well-formed archive, for damaging it on purpose.
struct Layout {
  explicit Layout(const std::string& b) : bytes(b) {
    // `rfind` takes the last end-of-central-directory signature in the bytes. On a file with no
    // signature, `end` stays npos and both offset lists stay empty.
    end = bytes.rfind(std::string("PK\5\6", 4));
    if (end == std::string::npos) return;  // not a ZIP: nothing to find
    // The central directory's start is at +16 of the end record, and the total entry count is at
    // +10.
    std::size_t at = u32(end + 16);
    for (std::size_t n = 0; n < u16(end + 10); ++n) {
      central.push_back(at);
      // The local header's offset is at +42 of each central entry.
      local.push_back(u32(at + 42));
      // A central entry is 46 fixed bytes plus its name (+28), extra field (+30) and comment
      // (+32). A 20-byte name with no extra field or comment puts the next entry 66 bytes on.
      at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
  }
  std::uint32_t u16(std::size_t at) const {
    // Little-endian: the byte at `at` is the low one.
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  }
  // The high half is shifted in a 32-bit value, so nothing is lost.
  std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
  void set16(std::size_t at, std::uint32_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  void set32(std::size_t at, std::uint32_t v) {
    set16(at, v & 0xFFFF);
    set16(at + 2, v >> 16);
  }
  // A field that the local header and the central directory both carry, set
  // alike in both so that only the later check can catch it.
  void set_both16(std::size_t member, std::size_t local_at, std::size_t central_at,
                  std::uint32_t v) {
    set16(local[member] + local_at, v);
    set16(central[member] + central_at, v);
  }
  void set_both32(std::size_t member, std::size_t local_at, std::size_t central_at,
                  std::uint32_t v) {
    set32(local[member] + local_at, v);
    set32(central[member] + central_at, v);
  }
  std::string bytes;
  std::size_t end = 0;
  std::vector<std::size_t> central, local;
};

TEST_F(ZipReaderTest, DamagedArchivesFailClearlyAndLeaveNoFile) {
  // Local header: flags +6, method +8, CRC +14, compressed +18, size +22.
  // Central: flags +8, method +10, CRC +16, compressed +20, size +24.
  const struct {
    const char* what;
    const char* archive;
    // Runs on the parsed layout before its bytes are written, so offsets found in the intact
    // archive can be used to damage it.
    std::function<void(Layout&)> damage;
    // True when the `ZipReader` constructor must throw. False when opening succeeds and only
    // `extract(0, ...)` throws.
    bool fails_at_open;
    const char* message;
  } cases[] = {
      {"not a ZIP", "not_a_zip.zip", [](Layout&) {}, true, "não é um arquivo ZIP válido"},
      {"cut in half", "truncated.zip", [](Layout&) {}, true, "registro final"},
      {"last byte missing", "realistic.zip", [](Layout& z) { z.bytes.pop_back(); }, true,
       "registro final"},
      {"central signature", "two_levels.zip", [](Layout& z) { z.bytes[z.central[1] + 3] = 9; },
       true, "diretório central"},
      {"name runs past the directory", "two_levels.zip",
       [](Layout& z) { z.set16(z.central[1] + 28, 0xFFFF); }, true, "diretório central"},
      {"more members counted than present", "two_levels.zip",
       [](Layout& z) {
         // The disk count (+8) and the total count (+10) are set alike, so only the comparison
         // against the entries actually present can fail.
         z.set16(z.end + 8, 3);
         z.set16(z.end + 10, 3);
       },
       true, "diretório central"},
      {"directory offset past the end", "two_levels.zip",
       [](Layout& z) { z.set32(z.end + 16, 0x7FFFFFFF); }, true, "diretório central"},
      {"member points into the directory", "two_levels.zip",
       [](Layout& z) { z.set32(z.central[1] + 42, static_cast<std::uint32_t>(z.central[0])); },
       true, "aponta para fora"},
      {"members overlap", "two_levels.zip",
       [](Layout& z) {
         // Adds 10 to the first member's compressed size in both headers, so its data reaches into
         // the next member's local header.
         const std::uint32_t grown = z.u32(z.central[0] + 20) + 10;
         z.set_both32(0, 18, 20, grown);
       },
       true, "sobrepõem"},
      {"local and central sizes disagree", "two_levels.zip",
       [](Layout& z) { z.set32(z.central[0] + 24, z.u32(z.central[0] + 24) + 1); }, true,
       "não conferem"},
      {"CRC-32", "two_levels.zip",
       [](Layout& z) { z.set_both32(0, 14, 16, z.u32(z.central[0] + 16) ^ 1); }, false,
       "o CRC-32 do membro"},
      {"encrypted", "two_levels.zip", [](Layout& z) { z.set_both16(0, 6, 8, 1); }, false,
       "criptografado"},
      {"unsupported method", "two_levels.zip", [](Layout& z) { z.set_both16(0, 8, 10, 99); }, false,
       "não suportado"},
      {"declared smaller than it inflates (a bomb)", "two_levels.zip",
       [](Layout& z) { z.set_both32(0, 22, 24, 10); }, false, "maior do que o tamanho declarado"},
      {"declared larger than it inflates", "two_levels.zip",
       [](Layout& z) { z.set_both32(0, 22, 24, z.u32(z.central[0] + 24) + 1); }, false,
       "menor do que o tamanho declarado"},
      {"stored, sizes differ", "crc.zip",
       [](Layout& z) { z.set_both32(0, 22, 24, z.u32(z.central[0] + 24) - 1); }, false,
       "não conferem"},
      {"stored, byte flipped", "crc.zip", [](Layout&) {}, false, "o CRC-32 do membro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the untouched served bytes, so no damage carries into the next case.
    Layout z(bytes_of(c.archive));
    c.damage(z);
    const fs::path archive = write(z.bytes);
    // Cleared before each case, so the check after extraction sees only what this case left
    // behind.
    const fs::path out = dir.path() / platform::path_from_utf8("saída");
    fs::remove_all(out);
    if (c.fails_at_open) {
      // The error text is taken a second time only to show it when the expected fragment is
      // missing.
      EXPECT_NE(error_of([&] { ZipReader zip(archive); }).find(c.message), std::string::npos)
          << error_of([&] { ZipReader zip(archive); });
      continue;
    }
    ZipReader zip(archive);
    const std::string message = error_of([&] { zip.extract(0, out); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // A failed extraction must not leave a partial file at the member's destination.
    EXPECT_FALSE(fs::exists(out / member_relative_path(zip.names()[0])));
  }
}

TEST_F(ZipReaderTest, HostileNamesStayInsideTheTarget) {
  const fs::path root = dir.path() / "a" / "b";
  ZipReader zip(server->archive("hostile_dotdot.zip"));
  // Confirms the archive really holds a name that climbs two folders, so the checks below test
  // something.
  ASSERT_EQ(zip.names()[0], "../../top/bin/ffmpeg.exe");
  zip.extract(0, root);
  EXPECT_TRUE(fs::exists(root / "top" / "bin" / "ffmpeg.exe"));
  // dir/top is exactly where "../../" would land from dir/a/b if the dot-dot parts were followed.
  EXPECT_FALSE(fs::exists(dir.path() / "top"));
}

}  // namespace
}  // namespace quillmere::tools
