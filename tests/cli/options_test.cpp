// The console program's command line, read without running anything.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillmere::cli {
namespace {

using Args = std::vector<std::string>;

// Each row pairs a text with what parse_seconds should give: plain digits with an optional point
// or comma fraction are accepted, and an empty value means rejected. Empty text, a sign, an
// exponent, a unit, a leading space, inf and nan are all rejected.
TEST(ParseSeconds, PointOrCommaNothingElse) {
  const struct {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {
      {"90", 90.0}, {"1.5", 1.5}, {"1,5", 1.5}, {"0", 0.0}, {"", {}},    {"-1", {}},
      {"1e3", {}},  {"abc", {}},  {"1.5s", {}}, {" 2", {}}, {"inf", {}}, {"nan", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_seconds(c.text), c.seconds) << c.text;
}

// Options are given both as separate words and as "--name=value". A single "-j3" sets the job
// count. The path after --ffmpeg is taken as its value, not as an input.
TEST(ParseOptions, EveryOptionInBothSpellings) {
  const Options o =
      parse_options({"--formato", "echolink", "--saida=pronto", "--recursivo", "--sobrescrever",
                     "--normalizar", "--cortar-silencio", "--inicio", "1,5", "--fim=30", "-j3",
                     "--ffmpeg", "/opt/ff/ffmpeg", "a.mp3", "--", "--estranho.mp3"});
  // echolink gives 8000 Hz, against the 16000 default checked below.
  EXPECT_EQ(o.sample_rate, 8000);
  ASSERT_TRUE(o.output_dir);
  EXPECT_EQ(o.output_dir->generic_string(), "pronto");
  EXPECT_TRUE(o.recursive);
  EXPECT_TRUE(o.overwrite);
  EXPECT_TRUE(o.normalize);
  EXPECT_TRUE(o.trim_silence);
  EXPECT_EQ(o.start, 1.5);
  EXPECT_EQ(o.end, 30.0);
  EXPECT_EQ(o.jobs, 3);
  // After "--", a word that starts with dashes is still an input.
  EXPECT_EQ(o.inputs, (Args{"a.mp3", "--estranho.mp3"}));

  const Options plain = parse_options({"x.wav"});
  EXPECT_EQ(plain.sample_rate, 16000);
  EXPECT_EQ(plain.jobs, 0);
  EXPECT_FALSE(plain.output_dir || plain.start || plain.end || plain.ffmpeg || plain.normalize ||
               plain.trim_silence);
  EXPECT_TRUE(parse_options({"--help"}).help);  // no ENTRADA needed
  EXPECT_TRUE(parse_options({"--version"}).version);
}

// The rows ending the start with "2,2" and "0,0,0" show that an end equal to the start is
// rejected, as is an end of 0. Order does not matter: --fim may come before --inicio.
TEST(ParseOptions, UsageErrorsSayWhat) {
  const struct {
    Args args;
    const char* words;
  } cases[] = {
      {{}, "Nenhuma ENTRADA"},
      {{"--bogus", "a.mp3"}, "Opção desconhecida: --bogus"},
      {{"--formato", "wav", "a.mp3"}, "Formato desconhecido"},
      {{"a.mp3", "--formato"}, "precisa de um valor"},
      {{"-j", "0", "a.mp3"}, "-j precisa de um número"},
      {{"-jx", "a.mp3"}, "-j precisa de um número"},
      {{"--inicio", "-2", "a.mp3"}, "--inicio precisa de segundos"},
      {{"--inicio", "5", "--fim", "2", "a.mp3"}, "Corte inválido"},
      {{"--inicio", "2", "--fim", "2", "a.mp3"}, "Corte inválido"},
      {{"--fim", "0", "a.mp3"}, "Corte inválido"},
      {{"--fim", "0,0", "--inicio", "0", "a.mp3"}, "Corte inválido"},
      {{"--recursivo=sim", "a.mp3"}, "não leva valor"},
  };
  // If parse_options does not throw, message stays empty, so both checks below fail for that row.
  for (const auto& c : cases) {
    std::string message;
    try {
      parse_options(c.args);
    } catch (const UsageError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.words), std::string::npos) << message;
    EXPECT_NE(message.find("--help"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace quillmere::cli
