#include "tools/output_target.h"

#include <optional>
#include <string>
#include <system_error>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "tools/native_path.h"

namespace quillmere::tools {

namespace {

std::string shown_path(const std::filesystem::path& path) {
  return "\"" + native_path_text(path) + "\"";
}

[[noreturn]] void refuse_not_a_file(const std::filesystem::path& output) {
  throw Error(shown_path(output) + " não é um arquivo comum. Escolha outro nome para salvar.");
}

}  // namespace

std::filesystem::path output_destination(const std::filesystem::path& output) {
  const std::optional<std::filesystem::path> destination = platform::link_destination(output);
  if (!destination) refuse_not_a_file(output);
  return *destination;
}

void check_output_target(const std::filesystem::path& input, const std::filesystem::path& output) {
  const std::string shown = shown_path(output);
  if (!output.has_filename()) {
    throw Error(shown + " é uma pasta. Informe também o nome do arquivo a salvar.");
  }
  const std::filesystem::path destination = output_destination(output);
  if (destination != output) {
    // Through a link: the checks below look at what it leads to.
    if (!destination.has_filename()) refuse_not_a_file(output);
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (platform::entry_kind(destination) == platform::EntryKind::missing &&
        !std::filesystem::is_directory(folder, ec)) {
      throw Error(shown + " é um link para " + shown_path(destination) +
                  ", numa pasta que não existe. Escolha outro nome para salvar.");
    }
  }
  if (platform::kReservedDeviceNames &&
      platform::is_reserved_device_name(platform::path_to_utf8(output.filename()))) {
    throw Error("O nome " + shown +
                " é reservado pelo Windows para um dispositivo. Escolha outro nome para salvar.");
  }
  if (platform::same_file(input, destination)) {
    throw Error(
        "O arquivo de saída é o próprio arquivo de entrada. Escolha outro nome para "
        "salvar; o original não foi alterado.");
  }
  switch (platform::entry_kind(destination)) {
    case platform::EntryKind::directory:
      throw Error("Já existe uma pasta em " + shown + ". Escolha outro nome para salvar.");
    case platform::EntryKind::other:
      refuse_not_a_file(output);
    default:
      return;
  }
}

}  // namespace quillmere::tools
