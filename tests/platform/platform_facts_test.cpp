#include "platform/platform_facts.h"

#include <gtest/gtest.h>

namespace quillmere::platform {
namespace {

// Windows's device names, judged on every build: a name is one whatever its
// case, its extension and the spaces or dots before the extension.
TEST(ReservedDeviceName, AnyCaseAnyExtension) {
  const char* const devices[] = {
      "NUL",         "NUL.wav",         "nul.exe",
      "con.wav",     "con .txt",        "CON.",
      "aux",         "prn.WAV",         "nul .wav",
      "COM1",        "COM1.wav",        "Com9",
      "COM0.wav",    "lpt9.log",        "lpt1.final.wav",
      "COM\xC2\xB9", "COM\xC2\xB9.wav", "lpt\xC2\xB3.txt",
      "CONIN$",      "conin$.wav",      "CONOUT$",
  };
  const char* const files[] = {
      "COM10.wav", "console.wav",         "compile.exe", "nula.wav", "aviso_con.wav",
      "LPT.wav",   "COM\xC2\xB9\xC2\xB9", "COMx",        "",         "Conversão.wav",
  };
  for (const char* name : devices) EXPECT_TRUE(is_reserved_device_name(name)) << name;
  for (const char* name : files) EXPECT_FALSE(is_reserved_device_name(name)) << name;
}

}  // namespace
}  // namespace quillmere::platform
