// The parts of starting a child that are plain text rules, compiled on every
// platform so that their tests run natively too.
#include <cstdint>

#include "platform/error.h"
#include "platform/process.h"
#include "platform/text.h"

namespace quillmere::platform {

namespace {

// CreateProcessW's limit for the command line, terminating NUL included.
constexpr std::size_t kMaxCommandLine = 32767;

// How many UTF-16 code units the UTF-8 text becomes: one per code point,
// two for those past U+FFFF (lead bytes F0..F4).
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char ch : utf8) {
    const auto b = static_cast<std::uint8_t>(ch);
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;
  }
  return units;
}

// One argument after the program, quoted so that CommandLineToArgvW and the
// C runtime give it back unchanged. Backslashes are literal except in a run
// that ends in a quotation mark, where each one must be doubled; the closing
// quotation mark we add counts as such a quotation mark.
void append_argument(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line.push_back('"');
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, '\\');
  line.push_back('"');
}

}  // namespace

bool is_batch_script(const std::string& program_path) {
  // Windows drops trailing dots and spaces from a file name, so "x.bat. "
  // opens x.bat and would still go to cmd.exe.
  std::string name = program_path;
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() < 4) return false;
  const std::string ext = ascii_lower(std::string_view(name).substr(name.size() - 4));
  return ext == ".bat" || ext == ".cmd";
}

std::string windows_command_line(const std::vector<std::string>& argv) {
  if (argv.empty()) throw Error("Nenhum programa foi indicado para executar.");
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) {
      throw Error("Um argumento contém um caractere nulo e não pode ser passado ao programa.");
    }
  }
  // The program's path is read up to the next quotation mark, with no
  // escapes at all, so a quotation mark in it cannot be expressed.
  if (argv[0].find('"') != std::string::npos) {
    throw Error("O caminho do programa não pode conter aspas: " + argv[0]);
  }
  std::string line = "\"" + argv[0] + "\"";
  for (std::size_t i = 1; i < argv.size(); ++i) {
    line.push_back(' ');
    append_argument(line, argv[i]);
  }
  const std::size_t units = utf16_length(line) + 1;
  if (units > kMaxCommandLine) {
    throw Error("A linha de comando ficou longa demais para o Windows (" + std::to_string(units) +
                " caracteres; o limite é " + std::to_string(kMaxCommandLine) +
                "). Use nomes de arquivo ou pastas mais curtos.");
  }
  return line;
}

ProcessResult run_hidden(const std::vector<std::string>& argv) {
  return ChildProcess::start(argv)->wait();
}

}  // namespace quillmere::platform
