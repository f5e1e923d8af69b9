#include "tools/output_target.h"

#include <array>
#include <string>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "tools/native_path.h"

namespace quillmere::tools {

namespace {

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

bool is_reserved_device_name(std::string_view file_name) {
  std::string_view stem = file_name.substr(0, file_name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  const std::string name = upper_ascii(stem);
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kPlain) {
    if (name == device) return true;
  }
  if (name.size() < 4) return false;
  const std::string_view prefix = std::string_view(name).substr(0, 3);
  if (prefix != "COM" && prefix != "LPT") return false;
  const std::string_view digit = std::string_view(name).substr(3);
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  // Superscript one, two and three in UTF-8.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

void check_output_target(const std::filesystem::path& input, const std::filesystem::path& output) {
  const std::string shown = "\"" + native_path_text(output) + "\"";
  if (!output.has_filename()) {
    throw Error(shown + " é uma pasta. Informe também o nome do arquivo a salvar.");
  }
  if (platform::kReservedDeviceNames &&
      is_reserved_device_name(platform::path_to_utf8(output.filename()))) {
    throw Error("O nome " + shown +
                " é reservado pelo Windows para um dispositivo. Escolha outro nome para salvar.");
  }
  if (platform::same_file(input, output)) {
    throw Error(
        "O arquivo de saída é o próprio arquivo de entrada. Escolha outro nome para "
        "salvar; o original não foi alterado.");
  }
  switch (platform::entry_kind(output)) {
    case platform::EntryKind::directory:
      throw Error("Já existe uma pasta em " + shown + ". Escolha outro nome para salvar.");
    case platform::EntryKind::other:
      throw Error(shown + " não é um arquivo comum. Escolha outro nome para salvar.");
    default:
      return;
  }
}

}  // namespace quillmere::tools
