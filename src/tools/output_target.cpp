#include "tools/output_target.h"

#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "platform/error.h"
#include "platform/file_attributes.h"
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

// Windows' rules for the names on the way, each folder's and the file's:
// a name it refuses is refused here, before anything runs, rather than when
// the finished clip is renamed; and so is one it would quietly change (a
// trailing dot or space), since the file saved would not be the one named,
// and could be an earlier clip under the shorter name.
void check_windows_names(const std::filesystem::path& output) {
  const std::filesystem::path steps = output.relative_path();
  for (auto step = steps.begin(); step != steps.end(); ++step) {
    const std::string name = platform::path_to_utf8(*step);
    if (name.empty() || name == "." || name == "..") continue;
    const std::string shown_name = "\"" + name + "\"";
    if (const std::optional<char> c = platform::forbidden_name_character(name)) {
      const std::string which = static_cast<unsigned char>(*c) < 32
                                    ? std::string("um caractere de controle")
                                    : "o caractere \"" + std::string(1, *c) + "\"";
      throw Error("O nome " + shown_name + " tem " + which +
                  ", que o Windows não aceita em nomes de arquivo. Escolha outro nome para "
                  "salvar.");
    }
    if (platform::ends_in_dot_or_space(name)) {
      if (platform::name_as_made(name).empty()) {
        throw Error("O nome " + shown_name +
                    " tem só pontos e espaços, que o Windows não aceita como nome de arquivo. "
                    "Escolha outro nome para salvar.");
      }
      throw Error("O nome " + shown_name +
                  " termina em ponto ou espaço, que o Windows tira do nome: o arquivo seria "
                  "salvo como \"" +
                  std::string(platform::name_as_made(name)) +
                  "\". Escolha outro nome para salvar.");
    }
    // The file's own name is judged below, with the whole path in the text.
    if (std::next(step) != steps.end() && platform::is_reserved_device_name(name)) {
      throw Error("O nome " + shown_name +
                  " é reservado pelo Windows para um dispositivo. Escolha outro nome para "
                  "salvar.");
    }
  }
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
  if (platform::kWindows) check_windows_names(output);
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
    case platform::EntryKind::regular_file:
      if (platform::has_read_only_attribute(destination)) {
        throw Error("O arquivo " + shown_path(destination) +
                    " está marcado como somente leitura e não foi substituído. Escolha outro "
                    "nome para salvar.");
      }
      return;
    default:
      return;
  }
}

}  // namespace quillmere::tools
