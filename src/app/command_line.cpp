/*
 * Answers help and version requests: it returns an exit code when one of them was answered, or
 * nothing when the program should carry on. All arguments are scanned for help before any is
 * checked for version, so help wins wherever each appears.
 */
#include "app/command_line.h"

#include "core/build_info.h"
#include "platform/console.h"

namespace quillmere::app {

const char* const kWindowHelpText =
    "Uso: quillmere [opções]\n"
    "\n"
    "Abre a janela do Quillmere, que converte áudio em WAV PCM 16 bits mono para\n"
    "sistemas de voz de radioamador: 16000 Hz para o SvxLink, 8000 Hz para o\n"
    "EchoLink. Para muitos arquivos de uma vez, use o quillmere-cli.\n"
    "\n"
    "Opções:\n"
    "  -h, --help                  mostra esta ajuda e sai\n"
    "  --version                   mostra a versão e sai\n";

namespace {

// An answer that was lost (a full disk, a closed pipe) is no success.
int write_out(const std::string& text) {
  return platform::write_text(platform::Stream::out, text) ? 1 : 0;
}

}  // namespace

std::optional<int> answer_command_line(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // For example, {"--version", "-h"} prints the help text, not the version.
    if (arg == "-h" || arg == "--help") return write_out(kWindowHelpText);
  }
  for (const std::string& arg : args) {
    if (arg == "--version")
      return write_out(std::string("quillmere ") + build_info::kVersion + "\n");
  }
  // No argument asked for help or version; other arguments are left for the caller.
  return std::nullopt;
}

}  // namespace quillmere::app
