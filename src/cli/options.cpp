/*
 * Parses the console program's arguments into Options and holds its help text. parse_options reads
 * the arguments in one pass: it splits off attached values, dispatches on the option's name and
 * remembers the first option that implies a conversion. It then checks the combinations in a fixed
 * order, so the first rule broken is the one reported. parse_seconds and parse_jobs validate the
 * numeric values, and every failure is thrown as a UsageError.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "clips/formats.h"
#include "platform/paths.h"

namespace quillmere::cli {

// The statuses promised here match the rest of the program: a UsageError ends the program with 2.
const char* const kHelpText =
    "Uso: quillmere-cli [opções] ENTRADA...\n"
    "     quillmere-cli --verificar [--formato svxlink|echolink] [--referencia PASTA]\n"
    "                   ALVO...\n"
    "\n"
    "Converte áudio em WAV PCM 16 bits mono para sistemas de voz de radioamador.\n"
    "ENTRADA é um arquivo ou uma pasta; de uma pasta são tomados os arquivos de\n"
    "áudio (mp3, wav, ogg, oga, opus, flac, m4a, aac, wma), menos os WAV que o\n"
    "próprio Quillmere gerou (terminados em \"hz_mono_pcm16.wav\") e os ocultos\n"
    "(nome começado por ponto). O resumo cita, com o motivo, cada arquivo ou\n"
    "subpasta deixado de fora; um arquivo informado como ENTRADA é convertido\n"
    "qualquer que seja a extensão. O que for informado mais de uma vez (também\n"
    "dentro de uma pasta informada) é convertido uma vez só.\n"
    "\n"
    "Opções:\n"
    "  --formato svxlink|echolink  16000 Hz para o SvxLink (padrão) ou 8000 Hz\n"
    "                              para o EchoLink\n"
    "  --saida PASTA               grava em PASTA (padrão: ao lado de cada entrada,\n"
    "                              com o nome que a janela daria)\n"
    "  --recursivo                 entra também nas subpastas (e nas pastas para\n"
    "                              onde os links apontam); com --saida, a\n"
    "                              estrutura de subpastas é mantida em PASTA\n"
    "  --manter-nomes              cada arquivo mantém o próprio nome, só com a\n"
    "                              extensão trocada por .wav (Core/online.mp3 vira\n"
    "                              Core/online.wav), como o SvxLink o procura;\n"
    "                              precisa de --saida. Um link que aponta para um\n"
    "                              áudio da mesma pasta vira um link para o clipe\n"
    "                              convertido (no Windows, uma cópia dele)\n"
    "  --sobrescrever              substitui saídas que já existem (sem esta\n"
    "                              opção elas são mantidas e a entrada é ignorada)\n"
    "  --normalizar                leva o pico de cada arquivo a -6 dBFS\n"
    "  --cortar-silencio           corta o silêncio (abaixo de -45 dBFS) do início e\n"
    "                              do fim, deixando 50 ms de cada lado\n"
    "  --inicio S                  corta o começo: cada arquivo começa em S segundos\n"
    "  --fim S                     corta o final: cada arquivo termina em S segundos\n"
    "  -j N                        N conversões ao mesmo tempo (padrão: uma por\n"
    "                              núcleo do processador)\n"
    "  --ffmpeg CAMINHO            o ffmpeg a usar (padrão: procurado no PATH e ao\n"
    "                              lado do programa, como a janela procura)\n"
    "  --verificar                 confere os clipes de cada ALVO (arquivo ou pasta,\n"
    "                              com as subpastas) como o SvxLink os lê, sem\n"
    "                              gravar nada e sem ffmpeg (veja abaixo)\n"
    "  --referencia PASTA          com --verificar: compara com um pacote completo\n"
    "                              (clipes que faltam, nomes errados)\n"
    "  -h, --help                  mostra esta ajuda e sai\n"
    "  --version                   mostra a versão e sai\n"
    "  --                          fim das opções: o que vier depois é ENTRADA, mesmo\n"
    "                              que comece com \"-\"\n"
    "\n"
    "Cada arquivo é gravado primeiro com um nome temporário e conferido; só então\n"
    "recebe o nome final. Ctrl+C interrompe as conversões em andamento.\n"
    "\n"
    "Um link no nome de um arquivo de saída é trocado pelo clipe: o arquivo para\n"
    "onde ele aponta fica como estava. Dentro de --saida nada é gravado através de\n"
    "uma pasta que seja link. Os arquivos temporários que uma execução encerrada à\n"
    "força deixou ao lado das saídas são apagados pela execução seguinte.\n"
    "\n"
    "Status de saída: 0 quando tudo foi convertido (ou ignorado por já existir,\n"
    "ou deixado de fora), 1 quando alguma conversão falhou ou foi interrompida\n"
    "ou o resumo não pôde ser gravado, 2 para um erro de uso.\n"
    "\n"
    "Com --verificar, cada problema é uma linha \"CAMINHO: erro: motivo\" (o SvxLink\n"
    "recusaria o clipe, tocaria só parte dele ou só ruído) ou \"CAMINHO: aviso:\n"
    "motivo\" (toca, mas o pico passa de -1 dBFS ou fica abaixo de -20 dBFS, há\n"
    "mais de 250 ms de silêncio numa ponta, ou um SvxLink antigo o recusaria); a\n"
    "última linha resume. Com --referencia, cada clipe da referência que falta é\n"
    "um erro e cada clipe a mais é um aviso, com o nome certo quando parece um\n"
    "erro de digitação. Status: 0 sem nenhum erro, 1 com algum (ou quando o\n"
    "relatório não pôde ser gravado), 2 para um erro de uso.\n";

// A comma is turned into a dot first, so "1,5" parses as 1.5. The fixed format stops at an
// exponent, so "1e3" leaves characters unread and is refused; "1,000.5" becomes "1.000.5" and is
// refused the same way. "-1" parses but fails value < 0, and infinities fail isfinite.
std::optional<double> parse_seconds(const std::string& text) {
  std::string plain = text;
  for (char& c : plain) {
    if (c == ',') c = '.';
  }
  double value = 0;
  const char* first = plain.data();
  const char* last = first + plain.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (plain.empty() || error != std::errc() || end != last || !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  return value;
}

namespace {

// Every usage error ends with the hint to --help and never returns, so callers need no value after
// it.
[[noreturn]] void usage(const std::string& what) {
  throw UsageError(what + "\nUse --help para ver as opções.");
}

// Accepts 1 to 256 with nothing trailing: "0", "300", "4x" and "" are refused, and a number too
// large for an int fails through from_chars' error.
int parse_jobs(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 256) {
    usage("-j precisa de um número de 1 a 256, não \"" + text + "\".");
  }
  return value;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  // After "--", every argument is an input, even "-x" or a second "--".
  bool only_inputs = false;
  // The first option that asks for a conversion, which --verificar refuses.
  std::optional<std::string> converting;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // An empty argument and a lone "-" are taken as input names, not as options.
    if (only_inputs || arg.empty() || arg[0] != '-' || arg == "-") {
      options.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_inputs = true;
      continue;
    }
    std::optional<std::string> attached;
    // Only long options split at '=': "--saida=out" gives "--saida" with "out", and "--saida="
    // gives an empty value that is refused below. "-h=x" is not split and is refused as an unknown
    // option.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      attached = arg.substr(eq + 1);
      arg.resize(eq);
    } else if (arg.starts_with("-j") && arg.size() > 2) {
      attached = arg.substr(2);
      arg = "-j";
    }
    // Without an attached value, the next argument is consumed whatever it looks like: "--saida
    // --recursivo" takes "--recursivo" as the folder. A missing value at the end is a usage error.
    const auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= args.size()) usage("A opção " + arg + " precisa de um valor.");
      return args[++i];
    };
    // Refuses an attached value on an option that takes none, such as "--recursivo=1".
    const auto flag = [&] {
      if (attached) usage("A opção " + arg + " não leva valor.");
    };
    // Recorded before dispatch, and only the first: in "--verificar -j 4 --normalizar" the error
    // names -j. An unknown option may be recorded too, but it is refused further down in the same
    // pass.
    const bool shared = arg == "-h" || arg == "--help" || arg == "--version" ||
                        arg == "--formato" || arg == "--verificar" || arg == "--referencia";
    if (!shared && !converting) converting = arg;
    if (arg == "-h" || arg == "--help") {
      flag();
      options.help = true;
    } else if (arg == "--version") {
      flag();
      options.version = true;
    } else if (arg == "--recursivo") {
      flag();
      options.recursive = true;
    } else if (arg == "--manter-nomes") {
      flag();
      options.keep_names = true;
    } else if (arg == "--sobrescrever") {
      flag();
      options.overwrite = true;
    } else if (arg == "--normalizar") {
      flag();
      options.normalize = true;
    } else if (arg == "--cortar-silencio") {
      flag();
      options.trim_silence = true;
    } else if (arg == "--formato") {
      // Only the sample rate is kept from the row. A repeated option overwrites the earlier one,
      // so the last --formato wins.
      const std::string format = value();
      const clips::Format* row = clips::format_for_option(format);
      if (row == nullptr) {
        usage("Formato desconhecido: \"" + format + "\" (use svxlink ou echolink).");
      }
      options.sample_rate = row->sample_rate;
    } else if (arg == "--saida") {
      const std::string dir = value();
      // Only emptiness is checked here; whether the folder exists is not looked at.
      if (dir.empty()) usage("--saida precisa de uma pasta.");
      options.output_dir = platform::path_from_utf8(dir);
    } else if (arg == "--inicio" || arg == "--fim") {
      const std::string text = value();
      const auto seconds = parse_seconds(text);
      if (!seconds) usage(arg + " precisa de segundos (por exemplo 1.5), não \"" + text + "\".");
      (arg == "--inicio" ? options.start : options.end) = *seconds;
    } else if (arg == "-j") {
      options.jobs = parse_jobs(value());
    } else if (arg == "--verificar") {
      flag();
      options.verify = true;
    } else if (arg == "--referencia") {
      const std::string dir = value();
      if (dir.empty()) usage("--referencia precisa de uma pasta.");
      options.reference = platform::path_from_utf8(dir);
    } else if (arg == "--ffmpeg") {
      const std::string path = value();
      if (path.empty()) usage("--ffmpeg precisa do caminho do ffmpeg.");
      options.ffmpeg = platform::path_from_utf8(path);
    } else {
      usage("Opção desconhecida: " + arg);
    }
  }
  // Checked before the help and version return, so "--help --normalizar --verificar" still fails.
  if (options.verify && converting) {
    usage("A opção " + *converting + " não vale com --verificar, que só lê os clipes.");
  }
  // Help and version skip the remaining checks, so a bare "--help" with no inputs succeeds.
  if (options.help || options.version) return options;
  if (options.reference && !options.verify) usage("--referencia só vale com --verificar.");
  // Returns before the cut and --manter-nomes checks; the conflict check above already keeps those
  // options out of a verify run.
  if (options.verify) {
    if (options.inputs.empty()) usage("Nenhum ALVO: informe os arquivos ou pastas a conferir.");
    return options;
  }
  // An end at 0 or before the start leaves nothing to convert.
  if (options.end && !(*options.end > options.start.value_or(0.0))) {
    usage("Corte inválido: o fim precisa ser maior que o início.");
  }
  // A pack is a tree of its own, never written beside or over its sources.
  if (options.keep_names && !options.output_dir) {
    usage("--manter-nomes precisa de --saida: o pacote é gravado numa pasta só dele.");
  }
  // Checked last, so any other mistake on the line is reported before a missing input.
  if (options.inputs.empty()) usage("Nenhuma ENTRADA: informe os arquivos ou pastas a converter.");
  return options;
}

}  // namespace quillmere::cli
