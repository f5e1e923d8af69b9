#include "platform/platform_facts.h"

#include <gtest/gtest.h>

namespace quillmere::platform {
namespace {

// Windows's device names, judged on every build: a name is one whatever its
// case, its extension and the spaces or dots before the extension.
TEST(ReservedDeviceName, AnyCaseAnyExtension) {
  const struct {
    const char* name;
    bool reserved;
  } cases[] = {
      {"NUL", true},            {"NUL.wav", true},         {"nul.exe", true},
      {"con.wav", true},        {"con .txt", true},        {"CON.", true},
      {"aux", true},            {"prn.WAV", true},         {"nul .wav", true},
      {"COM1", true},           {"COM1.wav", true},        {"Com9", true},
      {"COM0.wav", true},       {"lpt9.log", true},        {"lpt1.final.wav", true},
      {"COM\xC2\xB9", true},    {"COM\xC2\xB9.wav", true}, {"lpt\xC2\xB3.txt", true},
      {"CONIN$", true},         {"conin$.wav", true},      {"CONOUT$", true},
      {"COM10.wav", false},     {"console.wav", false},    {"compile.exe", false},
      {"nula.wav", false},      {"aviso_con.wav", false},  {"LPT.wav", false},
      {"COM\xC2\xB9\xC2\xB9", false}, {"COMx", false},     {"", false},
      {"Conversão.wav", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_reserved_device_name(c.name), c.reserved) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::platform
