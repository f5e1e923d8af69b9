// quillmere-cli --verificar run as a user runs it, on packs made here: clips
// from the real ffmpeg, and bytes written by the test for the faults no
// encoder makes. Each fault's clip, and the lines the program prints for
// it, are a row of a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli_program.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "platform/process.h"
#include "test_support.h"

namespace quillmere::cli {
namespace {

namespace fs = std::filesystem;

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 2; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A WAV file as the test writes it, every field given, so that one field at
// a time can be wrong.
struct WavFields {
  std::vector<std::int16_t> samples = {};
  std::uint32_t format = 1;
  std::uint32_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint32_t bits = 16;
  std::uint32_t fmt_size = 16;
  std::string chunk_before_data = {};  // a whole chunk, header included
  std::int64_t riff_delta = 0;         // added to the right RIFF size
  std::int64_t keep_bytes = -1;        // the file cut to this many bytes
};

std::string wav_bytes(const WavFields& fields) {
  std::string data;
  for (const std::int16_t s : fields.samples) put16(data, static_cast<std::uint16_t>(s));
  std::string body = "WAVEfmt ";
  put32(body, fields.fmt_size);
  put16(body, fields.format);
  put16(body, fields.channels);
  put32(body, fields.rate);
  put32(body, fields.rate * fields.channels * fields.bits / 8);
  put16(body, fields.channels * fields.bits / 8);
  put16(body, fields.bits);
  body += std::string(fields.fmt_size > 16 ? fields.fmt_size - 16 : 0, '\0');
  body += fields.chunk_before_data;
  body += "data";
  put32(body, static_cast<std::uint32_t>(data.size()));
  body += data;
  std::string out = "RIFF";
  put32(out,
        static_cast<std::uint32_t>(static_cast<std::int64_t>(body.size()) + fields.riff_delta));
  out += body;
  if (fields.keep_bytes >= 0) out.resize(static_cast<std::size_t>(fields.keep_bytes));
  return out;
}

// `seconds` of a 440 Hz tone at `peak_dbfs`, with silence (zeros) before
// and after it.
std::vector<std::int16_t> tone(double seconds, double peak_dbfs = -6, double silence_before = 0,
                               double silence_after = 0, int rate = 16000) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(silence_before * rate), 0);
  const double amplitude = 32767 * std::pow(10.0, peak_dbfs / 20);
  const auto n = static_cast<std::size_t>(seconds * rate);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(static_cast<std::int16_t>(std::lround(
        amplitude * std::sin(2 * 3.14159265358979 * 440 * static_cast<double>(i) / rate))));
  }
  out.resize(out.size() + static_cast<std::size_t>(silence_after * rate), 0);
  return out;
}

std::vector<std::int16_t> first_samples(std::vector<std::int16_t> samples, std::size_t count) {
  samples.resize(count);
  return samples;
}

std::string wav_of(std::vector<std::int16_t> samples) {
  WavFields fields;
  fields.samples = std::move(samples);
  return wav_bytes(fields);
}

// Bare little-endian samples, as a .raw clip holds them.
std::string raw_of(const std::vector<std::int16_t>& samples) {
  std::string out;
  for (const std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

std::string chunk(const std::string& id, const std::string& body) {
  std::string out = id;
  put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// A clip made by the real ffmpeg from its sine source at `rate` Hz with
// `channels`; `bitexact` leaves out the LIST chunk ffmpeg adds otherwise.
void ffmpeg_clip(const fs::path& path, int rate, int channels, bool bitexact = true) {
  fs::create_directories(path.parent_path());
  std::vector<std::string> argv = {
      test::test_ffmpeg_path(),
      "-y",
      "-hide_banner",
      "-loglevel",
      "error",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=1",
      "-ac",
      std::to_string(channels)};
  if (path.extension() == ".wav") argv.insert(argv.end(), {"-c:a", "pcm_s16le"});
  if (bitexact) argv.insert(argv.end(), {"-fflags", "+bitexact", "-flags:a", "+bitexact"});
  argv.push_back(platform::path_to_utf8(path));
  const auto made = platform::run_hidden(argv);
  ASSERT_EQ(made.exit_code, 0) << made.err;
}

// One line of the report: the path, "erro" or "aviso", and the reason.
struct Line {
  std::string path;
  std::string severity;
  std::string reason;
};

struct Report {
  int exit_code = 0;
  std::vector<Line> lines;
  std::string summary;
  std::string out, err;
};

class VerifyProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(test::cli_path())) << platform::path_to_utf8(test::cli_path());
  }

  Report verify(std::vector<std::string> args) {
    args.insert(args.begin(), {platform::path_to_utf8(test::cli_path()), "--verificar"});
    const auto result = platform::run_hidden(args);
    Report report;
    report.exit_code = result.exit_code;
    report.out = result.out;
    report.err = result.err;
    std::size_t at = 0;
    while (at < result.out.size()) {
      const std::size_t end = result.out.find('\n', at);
      const std::string line = result.out.substr(at, end - at);
      at = end == std::string::npos ? result.out.size() : end + 1;
      bool finding = false;
      for (const std::string severity : {"erro", "aviso"}) {
        const std::string mark = ": " + severity + ": ";
        const std::size_t found = line.find(mark);
        if (found != std::string::npos && !finding) {
          report.lines.push_back(
              {line.substr(0, found), severity, line.substr(found + mark.size())});
          finding = true;
        }
      }
      if (!finding) report.summary += line;
    }
    return report;
  }

  // The text a path below the test's folder has in the report.
  std::string shown(const fs::path& path) const {
    std::string text = platform::path_to_utf8(path);
    if (platform::kWindows) std::replace(text.begin(), text.end(), '/', '\\');
    return text;
  }

  test::TempDir dir{"conferência"};
  const fs::path pack = dir.path() / platform::path_from_utf8("pacote ção");
};

// Every erro and aviso, each from a clip of its own, with what the line
// must say.
TEST_F(VerifyProgram, EachFaultIsOneLineOfTheReport) {
  if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
  struct Row {
    std::string file;
    std::string bytes;                                          // empty: made by ffmpeg (see below)
    std::vector<std::pair<std::string, std::string>> expected;  // severity, words
  };
  const WavFields fmt18{.samples = tone(0.5), .fmt_size = 18};
  const WavFields float_format{.samples = tone(0.5), .format = 3};
  const WavFields eight_bits{.samples = tone(0.5), .bits = 8};
  const WavFields riff_off{.samples = tone(0.5), .riff_delta = 6};
  const WavFields cut{.samples = tone(1.0), .keep_bytes = 44 + 16000};
  const WavFields list{
      .samples = tone(0.5),
      .chunk_before_data = chunk("LIST", "INFOISFT" + std::string("\x04\0\0\0abc\0", 8))};
  const std::vector<Row> rows = {
      {"Core/limpo.wav", wav_of(tone(1.0)), {}},
      {"Core/estéreo.wav", "", {{"erro", "não é mono (tem 2 canais)"}}},
      {"Core/taxa.wav", "", {{"erro", "a taxa é 44100 Hz, e não 16000 Hz"}}},
      {"Core/lista ffmpeg.wav", "", {{"aviso", "\"LIST\""}}},
      {"Core/esquecido.mp3", "", {{"erro", "é .mp3, e não .wav"}}},
      {"Core/fmt18.wav", wav_bytes(fmt18), {{"erro", "o bloco \"fmt \" tem 18 bytes, e não 16"}}},
      {"Core/float.wav", wav_bytes(float_format), {{"erro", "não é PCM (o formato é 3)"}}},
      {"Core/8bits.wav", wav_bytes(eight_bits), {{"erro", "tem 8 bits por amostra, e não 16"}}},
      {"Core/riff.wav", wav_bytes(riff_off), {{"erro", "não é a soma dos blocos"}}},
      {"Core/cortado.wav", wav_bytes(cut), {{"erro", "o arquivo foi cortado"}}},
      {"Core/vazio.wav", wav_of({}), {{"erro", "não há nenhuma amostra de som"}}},
      {"Core/id3.wav", "ID3\x04" + std::string(200, 'x'), {{"erro", "não é um arquivo WAV"}}},
      {"Core/sem fmt.wav",
       std::string("RIFF\x10\0\0\0WAVEdata\x04\0\0\0\x10\x20\x10\x20", 24),
       {{"erro", "não tem o bloco \"fmt \""}}},
      {"Default/link.wav",
       "../Core/limpo.wav",
       {{"erro", "o arquivo só contém o caminho \"../Core/limpo.wav\""}}},
      {"Core/MAIÚSCULAS.WAV",
       wav_of(tone(0.5)),
       {{"erro", "a extensão precisa estar em minúsculas"}}},
      {"Core/lista.wav", wav_bytes(list), {{"aviso", "\"LIST\""}}},
      {"Core/alto.wav", wav_of(tone(0.5, -0.1)), {{"aviso", "acima de -1 dBFS"}}},
      {"Core/baixo.wav", wav_of(tone(0.5, -26)), {{"aviso", "o pico está em -26,0 dBFS, abaixo"}}},
      {"Core/início.wav", wav_of(tone(0.5, -6, 0.6)), {{"aviso", "600 ms de silêncio no início"}}},
      {"Core/fim.wav", wav_of(tone(0.5, -6, 0.2, 0.3)), {{"aviso", "300 ms de silêncio no fim"}}},
      {"Core/mudo.wav",
       wav_of(std::vector<std::int16_t>(8000, 3)),
       {{"aviso", "o clipe é todo silêncio"}}},
      {"Core/bruto.raw", raw_of(tone(0.5)), {}},
      {"Core/vazio.raw", "", {{"erro", "nenhuma amostra"}}},
      {"Core/quadros.gsm", std::string(33 * 10, '\xd0'), {}},
      // SvxLink keys its transmitter for a clip of fewer than 1024 samples
      // and never lets it go; 1024 it plays to the end.
      {"Core/curto.wav",
       wav_of(first_samples(tone(0.1), 1023)),
       {{"erro",
         "tem só 1023 amostras (63,9 ms): com menos de 1024 amostras (64 ms), o SvxLink "
         "liga o transmissor e não o desliga mais"}}},
      {"Core/justo.wav", wav_of(first_samples(tone(0.1), 1024)), {}},
      {"Core/curto.raw",
       raw_of(first_samples(tone(0.1), 1023)),
       {{"erro", "tem só 1023 amostras"}}},
      {"Core/ímpar.raw",
       raw_of(first_samples(tone(0.1), 1023)) + "\x01",
       {{"erro", "tem só 1023 amostras"}}},
      {"Core/justo.raw", raw_of(first_samples(tone(0.1), 1024)), {}},
      {"Core/curto.gsm",
       std::string(33 * 6, '\xd0'),
       {{"erro", "tem só 6 quadros GSM (960 amostras, 60,0 ms): com menos de 1024 amostras"}}},
      {"Core/justo.gsm", std::string(33 * 7, '\xd0'), {}},
      {"Core/quebrado.gsm", std::string(40, '\xd0'), {{"erro", "no meio de um quadro"}}},
      {"leia-me.txt", "não é um clipe", {}},
      // A killed conversion's hidden temporary clip, and names only like it.
      {"Core/.0a1b2c3d.tmp",
       std::string("RIFF\x24\x7d\0\0WAVE", 12),
       {{"erro", "arquivo temporário de uma conversão interrompida"}}},
      {"Default/.0A1B2C3D.tmp", "do usuário", {}},
      {"Core/0a1b2c3d.tmp", "do usuário", {}},
      {"Core/.0a1b2c3d.tmp.bak", "do usuário", {}},
      {"Core/.0a1b2c3.tmp", "do usuário", {}},
  };
  for (const Row& row : rows) {
    const fs::path path = pack / platform::path_from_utf8(row.file);
    if (row.file == "Core/estéreo.wav") {
      ffmpeg_clip(path, 16000, 2);
    } else if (row.file == "Core/taxa.wav") {
      ffmpeg_clip(path, 44100, 1);
    } else if (row.file == "Core/lista ffmpeg.wav") {
      ffmpeg_clip(path, 16000, 1, false);
    } else if (row.file == "Core/esquecido.mp3") {
      ffmpeg_clip(path, 16000, 1);
    } else {
      test::write_file(path, row.bytes);
    }
  }
  // A folder named as a clip.
  fs::create_directories(pack / "Default" / "pasta.wav");
  // A folder under a temporary's name is no temporary of the program's.
  fs::create_directories(pack / "Default" / ".0f0f0f0f.tmp");
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected;
  for (const Row& row : rows) {
    if (!row.expected.empty())
      expected[shown(pack / platform::path_from_utf8(row.file))] = row.expected;
  }
  expected[shown(pack / "Default" / "pasta.wav")] = {{"erro", "é uma pasta, e não um clipe"}};
  int files = 33;
#ifndef _WIN32
  // A link in the pack is read as the clip it leads to; one that leads
  // nowhere, and a pipe named as a clip, are erros (and the pipe is never
  // opened: the check would wait on it).
  fs::create_symlink("limpo.wav", pack / "Core" / "apelido.wav");
  fs::create_symlink("não existe.wav", pack / "Core" / "perdido.wav");
  ASSERT_EQ(::mkfifo(platform::path_to_utf8(pack / "Core" / "cano.wav").c_str(), 0600), 0);
  expected[shown(pack / "Core" / "perdido.wav")] = {{"erro", "não aponta para nenhum arquivo"}};
  expected[shown(pack / "Core" / "cano.wav")] = {{"erro", "não é um arquivo comum"}};
  files += 3;
  // A file nobody may read, when the test is not run by the superuser.
  const fs::path locked = pack / "Core" / "trancado.wav";
  test::write_file(locked, wav_of(tone(0.5)));
  fs::permissions(locked, fs::perms::none);
  files += 1;
  if (::geteuid() != 0) {
    expected[shown(locked)] = {{"erro", "permissão negada"}};
  }
#endif

  const Report report = verify({platform::path_to_utf8(pack)});
  EXPECT_EQ(report.exit_code, 1) << report.out << report.err;
  EXPECT_EQ(report.err, "");
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> found;
  int erros = 0, avisos = 0;
  for (const Line& line : report.lines) {
    found[line.path].push_back({line.severity, line.reason});
    (line.severity == "erro" ? erros : avisos) += 1;
  }
  for (const auto& [path, lines] : expected) {
    const auto it = found.find(path);
    ASSERT_NE(it, found.end()) << path << " not reported:\n" << report.out;
    ASSERT_EQ(it->second.size(), lines.size()) << path << "\n" << report.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(it->second[i].first, lines[i].first) << path << ": " << it->second[i].second;
      EXPECT_NE(it->second[i].second.find(lines[i].second), std::string::npos)
          << path << ": " << it->second[i].second;
    }
  }
  for (const auto& [path, lines] : found) {
    EXPECT_TRUE(expected.count(path)) << "false alarm: " << path << ": " << lines[0].second;
  }
  EXPECT_EQ(report.summary, "Arquivos lidos: " + std::to_string(files) + ", erros: " +
                                std::to_string(erros) + ", avisos: " + std::to_string(avisos));
}

// A pack compared with a complete one: each clip it lacks is an erro, each
// it has that the reference lacks an aviso, with the name it was most
// likely meant to have.
TEST_F(VerifyProgram, AReferencePackNamesWhatIsMissingAndWhatIsMisspelt) {
  const fs::path reference = dir.path() / "en_US";
  for (const char* name : {"Core/online.wav", "Core/please_identify.wav", "Default/Hz.wav",
                           "Core/goodbye.gsm", "Default/1.wav", "Core/deactivating_link.wav"}) {
    test::write_file(reference / name, "o conteúdo da referência não é lido");
  }
  test::write_file(reference / "Core" / "leia-me.txt", "não é um clipe");
  // Names off by one letter, by letter case, by two letters (proposed), by
  // three (not), and one like nothing in the reference.
  for (const char* name : {"Core/online.wav", "Core/pleasy_identify.wav", "Default/hz.wav",
                           "Core/dactivatin_link.wav", "Core/goodbyyyy.wav", "Core/novidade.wav"}) {
    test::write_file(pack / name, wav_of(tone(0.5)));
  }
  // Present under another of the extensions SvxLink looks for.
  test::write_file(pack / "Default" / "1.raw", raw_of(tone(0.5)));
  const Report report =
      verify({"--referencia", platform::path_to_utf8(reference), platform::path_to_utf8(pack)});
  EXPECT_EQ(report.exit_code, 1) << report.out << report.err;
  const std::vector<std::vector<std::string>> expected = {
      {shown(pack / "Core" / "dactivatin_link.wav"), "aviso",
       "a referência não tem este clipe; o nome certo deve ser \"Core/deactivating_link\""},
      {shown(pack / "Core" / "goodbyyyy.wav"), "aviso", "a referência não tem este clipe"},
      {shown(pack / "Core" / "novidade.wav"), "aviso", "a referência não tem este clipe"},
      {shown(pack / "Core" / "pleasy_identify.wav"), "aviso",
       "a referência não tem este clipe; o nome certo deve ser \"Core/please_identify\""},
      {shown(pack / "Default" / "hz.wav"), "aviso",
       "a referência não tem este clipe; o nome certo deve ser \"Default/Hz\""},
      {shown(pack / "Core" / "deactivating_link"), "erro",
       "falta (a referência tem \"Core/deactivating_link.wav\")"},
      {shown(pack / "Core" / "goodbye"), "erro", "falta (a referência tem \"Core/goodbye.gsm\")"},
      {shown(pack / "Core" / "please_identify"), "erro",
       "falta (a referência tem \"Core/please_identify.wav\")"},
      {shown(pack / "Default" / "Hz"), "erro", "falta (a referência tem \"Default/Hz.wav\")"},
  };
  std::vector<std::vector<std::string>> lines;
  for (const Line& line : report.lines) lines.push_back({line.path, line.severity, line.reason});
  EXPECT_EQ(lines, expected) << report.out;
  EXPECT_EQ(report.summary,
            "Arquivos lidos: 7, erros: 4, avisos: 5, clipes da referência presentes: 2 de 6");
}

// A clean pack, made by the real ffmpeg with accented names: nothing to
// say but the summary, and status 0.
TEST_F(VerifyProgram, ACleanPackReportsNothing) {
  if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
  ffmpeg_clip(pack / "Core" / "online.wav", 16000, 1);
  ffmpeg_clip(pack / platform::path_from_utf8("Core/identificação.wav"), 16000, 1);
  ffmpeg_clip(pack / platform::path_from_utf8("Pássaros/canção.wav"), 16000, 1);
  test::write_file(pack / "Core" / "leia-me.txt", "só texto");
  auto report = verify({platform::path_to_utf8(pack)});
  EXPECT_EQ(report.exit_code, 0) << report.out << report.err;
  EXPECT_EQ(report.out, "Arquivos lidos: 3, erros: 0, avisos: 0\n");
  // A file named directly, and the EchoLink rate.
  ffmpeg_clip(pack / "echo.wav", 8000, 1);
  report = verify({"--formato", "echolink", platform::path_to_utf8(pack / "echo.wav")});
  EXPECT_EQ(report.exit_code, 0) << report.out << report.err;
  EXPECT_EQ(report.out, "Arquivos lidos: 1, erros: 0, avisos: 0\n");
  report = verify({"--formato=svxlink", platform::path_to_utf8(pack / "echo.wav")});
  EXPECT_EQ(report.exit_code, 1) << report.out;
  EXPECT_NE(report.out.find("a taxa é 8000 Hz, e não 16000 Hz"), std::string::npos) << report.out;
}

#ifndef _WIN32
// SvxLink finds clips through a link to a folder as through the folder: so
// does the check, in the pack and in the reference, and a link that leads
// back up the tree is walked no further.
TEST_F(VerifyProgram, LinkedFoldersAreWalkedAndCirclesEnd) {
  const fs::path shared = dir.path() / "comum";
  test::write_file(shared / "bom.wav", wav_of(tone(0.5)));
  test::write_file(shared / "vazio.wav", wav_of({}));
  test::write_file(pack / "Core" / "online.wav", wav_of(tone(0.5)));
  fs::create_symlink(shared, pack / "Default");
  fs::create_symlink("..", pack / "Core" / "volta");
  const fs::path reference = dir.path() / "referência";
  const fs::path reference_shared = dir.path() / "referência comum";
  test::write_file(reference / "Core" / "online.wav", "");
  test::write_file(reference_shared / "bom.wav", "");
  test::write_file(reference_shared / "vazio.gsm", "");
  fs::create_symlink(reference_shared, reference / "Default");
  fs::create_symlink(reference, reference / "Core" / "de novo");

  const Report report =
      verify({"--referencia", platform::path_to_utf8(reference), platform::path_to_utf8(pack)});
  EXPECT_EQ(report.exit_code, 1) << report.out << report.err;
  ASSERT_EQ(report.lines.size(), 1u) << report.out;
  EXPECT_EQ(report.lines[0].path, shown(pack / "Default" / "vazio.wav"));
  EXPECT_EQ(report.lines[0].reason, "não há nenhuma amostra de som");
  EXPECT_EQ(report.summary,
            "Arquivos lidos: 3, erros: 1, avisos: 0, clipes da referência presentes: 3 de 3");
}
#endif

// Headers of any shape: each is a finding, never a crash, a hang or a read
// past the file (the Linux build runs with AddressSanitizer).
TEST_F(VerifyProgram, HostileHeadersAreFindingsNeverCrashes) {
  const std::string fmt = [] {
    std::string out = "fmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, 16000);
    put32(out, 32000);
    put16(out, 2);
    put16(out, 16);
    return out;
  }();
  const auto riff = [](std::uint32_t size, const std::string& body) {
    std::string out = "RIFF";
    put32(out, size);
    return out + "WAVE" + body;
  };
  const auto sized = [](const std::string& id, std::uint32_t size, const std::string& body) {
    std::string out = id;
    put32(out, size);
    return out + body;
  };
  // As many samples as SvxLink plays to the end.
  const std::string data = sized("data", 2048, std::string(2048, '\x10'));
  std::string many_chunks;
  for (int i = 0; i < 20000; ++i) many_chunks += sized("JUNK", 0, "");
  const struct {
    const char* name;
    std::string bytes;
    const char* words;  // of the one line expected; empty: no erro
  } cases[] = {
      {"zero bytes", "", "0 bytes"},
      {"one byte", "R", "1 byte,"},
      {"riff only", "RIFF", "menos que um cabeçalho"},
      {"no chunks", riff(4, ""), "não tem o bloco \"fmt \""},
      {"riff size 2^32-1", riff(0xffffffffu, fmt + data), "não é a soma dos blocos"},
      {"riff size below its own", riff(2, fmt + data), "não é a soma dos blocos"},
      {"data size 2^32-1", riff(36, fmt + sized("data", 0xffffffffu, "ab")), "foi cortado"},
      {"fmt size 2^32-16", riff(36, sized("fmt ", 0xfffffff0u, "") + data), "não 16"},
      {"chunk size 2^32-8", riff(36, fmt + sized("JUNK", 0xfffffff8u, "") + data), "passa do fim"},
      {"header cut in a chunk header", riff(36, fmt + "da"), "não é a soma dos blocos"},
      {"fmt cut short", riff(36, "fmt " + std::string("\x10\0\0\0\x01\0", 6)), "passa do fim"},
      {"odd chunk with its pad byte",
       riff(4 + 24 + 10 + 12, fmt + sized("JUNK", 1, "x") + std::string(1, '\0') + data),
       "passa do fim"},
      {"twenty thousand empty chunks",
       riff(static_cast<std::uint32_t>(4 + 24 + data.size() + many_chunks.size()),
            fmt + many_chunks + data),
       ""},
  };
  for (const auto& c : cases) {
    const fs::path folder = dir.path() / "hostil";
    fs::remove_all(folder);
    test::write_file(folder / "x.wav", c.bytes);
    const Report report = verify({platform::path_to_utf8(folder)});
    EXPECT_EQ(report.err, "") << c.name;
    if (*c.words == '\0') {
      EXPECT_EQ(report.exit_code, 0) << c.name << "\n" << report.out;
      continue;
    }
    EXPECT_EQ(report.exit_code, 1) << c.name << "\n" << report.out;
    ASSERT_FALSE(report.lines.empty()) << c.name;
    EXPECT_EQ(report.lines[0].severity, "erro") << c.name;
    EXPECT_NE(report.lines[0].reason.find(c.words), std::string::npos)
        << c.name << ": " << report.lines[0].reason;
  }

  // A valid header with bytes changed at random, many files in one run:
  // every file is read and judged, and the program ends on its own.
  const fs::path folder = dir.path() / "mutantes";
  const std::string good = wav_of(tone(0.1));
  std::mt19937 random(20261216);
  const int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    std::string bytes = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < changes; ++k) {
      bytes[random() % 48] = static_cast<char>(random() & 0xff);
    }
    if (random() % 3 == 0) bytes.resize(random() % bytes.size());
    test::write_file(folder / ("m" + std::to_string(i) + ".wav"), bytes);
  }
  const Report report = verify({platform::path_to_utf8(folder)});
  EXPECT_TRUE(report.exit_code == 0 || report.exit_code == 1) << report.exit_code << report.err;
  EXPECT_EQ(report.err, "");
  EXPECT_EQ(report.summary.rfind("Arquivos lidos: " + std::to_string(kFiles) + ",", 0), 0u)
      << report.summary;
}

TEST_F(VerifyProgram, UsageErrorsEndWithStatusTwo) {
  fs::create_directories(pack);
  const struct {
    std::vector<std::string> args;
    const char* words;
  } cases[] = {
      {{}, "Nenhum ALVO"},
      {{"--saida", "x", platform::path_to_utf8(pack)}, "não vale com --verificar"},
      {{"--formato", "mp3", platform::path_to_utf8(pack)}, "Formato desconhecido"},
      {{"--referencia", platform::path_to_utf8(dir.path() / "nada"), platform::path_to_utf8(pack)},
       "A pasta de referência não existe"},
      {{platform::path_to_utf8(dir.path() / "não existe")}, "ALVO não existe"},
  };
  for (const auto& c : cases) {
    const Report report = verify(c.args);
    EXPECT_EQ(report.exit_code, 2) << c.words << report.out;
    EXPECT_NE(report.err.find(c.words), std::string::npos) << report.err;
    EXPECT_EQ(report.out, "");
  }
  // --referencia belongs to --verificar.
  const auto alone =
      platform::run_hidden({platform::path_to_utf8(test::cli_path()), "--referencia",
                            platform::path_to_utf8(pack), platform::path_to_utf8(pack)});
  EXPECT_EQ(alone.exit_code, 2);
  EXPECT_NE(alone.err.find("--referencia só vale com --verificar"), std::string::npos) << alone.err;
}

}  // namespace
}  // namespace quillmere::cli
