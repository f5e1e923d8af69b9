#include "cli/verify.h"

#include <filesystem>
#include <optional>

#include "cli/options.h"
#include "core/build_info.h"
#include "platform/console.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "tools/native_path.h"
#include "tools/pack_check.h"

namespace fs = std::filesystem;

namespace quillmere::cli {

namespace {

using platform::Stream;

struct VerifyOptions {
  int sample_rate = 16000;
  std::optional<fs::path> reference;
  std::vector<std::string> targets;
  bool help = false;
  bool version = false;
};

[[noreturn]] void usage(const std::string& what) {
  throw UsageError(what + "\nUse --help para ver as opções.");
}

VerifyOptions parse_verify_options(const std::vector<std::string>& args) {
  VerifyOptions options;
  bool verify = false;
  bool only_targets = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (only_targets || arg.empty() || arg[0] != '-' || arg == "-") {
      options.targets.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_targets = true;
      continue;
    }
    std::optional<std::string> attached;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      attached = arg.substr(eq + 1);
      arg.resize(eq);
    }
    const auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= args.size()) usage("A opção " + arg + " precisa de um valor.");
      return args[++i];
    };
    const auto flag = [&] {
      if (attached) usage("A opção " + arg + " não leva valor.");
    };
    if (arg == "--verificar") {
      flag();
      verify = true;
    } else if (arg == "-h" || arg == "--help") {
      flag();
      options.help = true;
    } else if (arg == "--version") {
      flag();
      options.version = true;
    } else if (arg == "--formato") {
      const std::string format = value();
      if (format == "svxlink") {
        options.sample_rate = 16000;
      } else if (format == "echolink") {
        options.sample_rate = 8000;
      } else {
        usage("Formato desconhecido: \"" + format + "\" (use svxlink ou echolink).");
      }
    } else if (arg == "--referencia") {
      const std::string dir = value();
      if (dir.empty()) usage("--referencia precisa de uma pasta.");
      options.reference = platform::path_from_utf8(dir);
    } else {
      usage("A opção " + arg + " não vale com --verificar, que só lê os clipes.");
    }
  }
  if (options.help || options.version) return options;
  if (!verify) usage("--referencia só vale com --verificar.");
  if (options.targets.empty()) usage("Nenhum ALVO: informe os arquivos ou pastas a conferir.");
  if (options.reference &&
      platform::followed_kind(*options.reference) != platform::EntryKind::directory) {
    usage("A pasta de referência não existe ou não é uma pasta: " +
          tools::native_path_text(*options.reference));
  }
  for (const std::string& target : options.targets) {
    if (!platform::path_exists(platform::path_from_utf8(target)) &&
        platform::entry_kind(platform::path_from_utf8(target)) == platform::EntryKind::missing) {
      usage("ALVO não existe: " + target);
    }
  }
  return options;
}

const char* severity_text(tools::Severity severity) {
  return severity == tools::Severity::erro ? "erro" : "aviso";
}

}  // namespace

bool is_verify_command(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--verificar" || arg == "--referencia" || arg.starts_with("--referencia=")) {
      return true;
    }
  }
  return false;
}

int run_verify(const std::vector<std::string>& args) {
  VerifyOptions options;
  try {
    options = parse_verify_options(args);
  } catch (const UsageError& e) {
    platform::write_text(Stream::err, std::string("quillmere-cli: ") + e.what() + "\n");
    return 2;
  }
  if (options.help) {
    platform::write_text(Stream::out, kHelpText);
    return 0;
  }
  if (options.version) {
    platform::write_text(Stream::out, std::string("quillmere-cli ") + build_info::kVersion + "\n");
    return 0;
  }
  std::vector<fs::path> targets;
  for (const std::string& target : options.targets) {
    targets.push_back(platform::path_from_utf8(target));
  }
  // Each line goes out as soon as it is found: a long check shows its
  // progress, and nothing is held in memory for the end.
  const tools::PackCheckSummary summary =
      tools::check_pack(targets, options.sample_rate, options.reference,
                        [](const fs::path& path, const tools::Finding& finding) {
                          platform::write_text(Stream::out, tools::native_path_text(path) + ": " +
                                                                severity_text(finding.severity) +
                                                                ": " + finding.reason + "\n");
                        });
  std::string last = "Arquivos lidos: " + std::to_string(summary.files_read) +
                     ", erros: " + std::to_string(summary.erros) +
                     ", avisos: " + std::to_string(summary.avisos);
  if (options.reference) {
    last += ", clipes da referência presentes: " + std::to_string(summary.reference_present) +
            " de " + std::to_string(summary.reference_total);
  }
  platform::write_text(Stream::out, last + "\n");
  return summary.erros > 0 ? 1 : 0;
}

}  // namespace quillmere::cli
