/*
 * Reads a ZIP archive without relying on any of its fields. Impl::open finds the end record and
 * its ZIP64 form, reads the whole central directory into Member entries, checks each local header
 * against its entry through read_local_header, and refuses members whose bytes overlap. extract
 * cleans the member name with member_path_parts, copies or inflates the data through copy_member
 * under size and CRC-32 checks, and deletes the output when anything fails. Every read passes
 * through Impl::read, which bounds it by the file size. The file stays open from the constructor
 * until close, and extract needs it open.
 */
#include "tools/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace quillmere::tools {

using platform::InputFile;
using platform::is_valid_utf8;
using platform::is_within;
using platform::make_dirs;
using platform::OutputFile;
using platform::path_from_utf8;
using platform::path_to_utf8;

namespace {

// Record signatures, compared with the first four bytes of each record read little-endian. The
// sizes are the fixed parts of those records, before any name, extra field or comment that
// follows.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// A central directory larger than this is not one we will ever meet; it is
// read whole, so the limit bounds the memory a hostile archive can ask for.
constexpr std::uint64_t kMaxCentralSize = 64u << 20;
// One chunk size serves both for reading member data and for inflating it.
constexpr std::size_t kBufferSize = 256u << 10;

// Integers are assembled byte by byte, so the result depends neither on the host's byte order nor
// on alignment.
std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// Only the first 200 bytes of the name go into the message, so a huge name cannot flood it.
[[noreturn]] void refuse_name(std::string_view name, const std::string& why) {
  throw Error("O arquivo compactado contém um nome de membro inválido (\"" +
              std::string(name.substr(0, 200)) + "\"): " + why);
}

}  // namespace

std::vector<std::string> member_path_parts(std::string_view name, bool windows_rules) {
  // These two refusals pass an empty name, so the message never echoes text that holds a NUL or is
  // not UTF-8.
  if (name.find('\0') != std::string_view::npos) refuse_name("", "contém um caractere nulo.");
  if (!is_valid_utf8(name)) refuse_name("", "não é texto UTF-8.");
  std::string_view rest = name;
  // A drive prefix such as "C:" is dropped only at the very start. A colon further on stays in its
  // part and, under windows_rules, is refused.
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    rest.remove_prefix(2);
  }
  std::vector<std::string> parts;
  while (!rest.empty()) {
    // Either slash splits. Example: "a\..//b/./c" yields a, b and c, because empty, "." and ".."
    // parts are skipped rather than refused, so no part can climb above the target.
    const std::size_t cut = rest.find_first_of("/\\");
    const std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (part.empty() || part == "." || part == "..") continue;
    if (windows_rules) {
      for (unsigned char c : part) {
        // Control bytes below 0x20 and the listed characters are refused, and a colon gets its own
        // message.
        if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) {
          refuse_name(name, c == ':' ? "fluxo alternativo ou unidade no meio do caminho."
                                     : "caractere proibido no Windows.");
        }
      }
      if (part.back() == '.' || part.back() == ' ') {
        refuse_name(name, "termina em ponto ou espaço.");
      }
      if (platform::is_reserved_device_name(part)) {
        refuse_name(name, "nome de dispositivo do Windows.");
      }
    }
    parts.emplace_back(part);
  }
  return parts;
}

fs::path member_relative_path(std::string_view name) {
  const bool windows_rules = platform::kWindows;
  fs::path path;
  for (const std::string& part : member_path_parts(name, windows_rules)) {
    path /= path_from_utf8(part);
  }
  return path;
}

namespace {

// One central-directory entry. data_offset stays 0 until read_local_header sets it to the first
// byte after the local header.
struct Member {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t local_offset = 0;
  std::uint64_t data_offset = 0;
};

}  // namespace

struct ZipReader::Impl {
  fs::path path;
  std::optional<InputFile> file;
  std::vector<Member> members;
  std::vector<std::string> names;

  [[noreturn]] void bad(const std::string& why) const {
    throw Error("O arquivo \"" + path_to_utf8(path) + "\" não é um arquivo ZIP válido: " + why);
  }

  // The bound is written as two subtractions so that offset + size cannot wrap around. A short
  // file therefore becomes a "truncated" error before any read.
  void read(std::uint64_t offset, void* data, std::size_t size) {
    if (offset > file->size() || size > file->size() - offset) bad("o arquivo está truncado.");
    file->read_at(offset, data, size);
  }

  void open();
  void read_local_header(Member& m, std::uint64_t data_area_end);
};

void ZipReader::Impl::open() {
  const std::uint64_t file_size = file->size();
  if (file_size < kEndSize) bad("o arquivo é pequeno demais.");

  // The end record sits in the last 22 bytes plus at most a 65535-byte
  // comment. Only a record whose comment reaches exactly to the end of the
  // file counts, so a signature inside the comment is not taken for it.
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndSize + 0xFFFF));
  std::vector<unsigned char> tail(tail_size);
  read(file_size - tail_size, tail.data(), tail_size);
  std::optional<std::size_t> end_at;
  // Scans backwards from the last place a 22-byte record fits, so the candidate nearest the end
  // wins. The comment length sits at bytes 20–21 of the record. For a file of exactly 22 bytes,
  // offset 0 is the only candidate.
  for (std::size_t i = tail_size - kEndSize + 1; i-- > 0;) {
    if (le32(&tail[i]) == kEndSig && i + kEndSize + le16(&tail[i + 20]) == tail_size) {
      end_at = i;
      break;
    }
  }
  if (!end_at) bad("o registro final não foi encontrado (arquivo truncado ou de outro tipo).");
  const unsigned char* end = &tail[*end_at];
  const std::uint64_t end_offset = file_size - tail_size + *end_at;

  std::uint64_t disk = le16(end + 4), cd_disk = le16(end + 6);
  std::uint64_t entries_here = le16(end + 8), entries = le16(end + 10);
  std::uint64_t cd_size = le32(end + 12), cd_offset = le32(end + 16);
  // Local headers, data and central directory all end where the end record begins, or where the
  // ZIP64 end record begins when there is one.
  std::uint64_t data_area_end = end_offset;

  // A ZIP64 locator sits in the 20 bytes right before the end record. When present, it leads to
  // 64-bit values that replace the 16- and 32-bit ones read above.
  if (end_offset >= kEnd64LocatorSize) {
    unsigned char loc[kEnd64LocatorSize];
    read(end_offset - kEnd64LocatorSize, loc, sizeof loc);
    if (le32(loc) == kEnd64LocatorSig) {
      if (le32(loc + 4) != 0 || le32(loc + 16) > 1)
        bad("arquivos em vários volumes não são aceitos.");
      const std::uint64_t end64_offset = le64(loc + 8);
      // The ZIP64 end record must lie wholly before the locator, checked by subtraction so that a
      // huge offset cannot wrap.
      if (end64_offset > end_offset - kEnd64LocatorSize ||
          end_offset - kEnd64LocatorSize - end64_offset < kEnd64Size) {
        bad("o registro final ZIP64 está fora do lugar.");
      }
      unsigned char e64[kEnd64Size];
      read(end64_offset, e64, sizeof e64);
      if (le32(e64) != kEnd64Sig) bad("o registro final ZIP64 está danificado.");
      disk = le32(e64 + 16);
      cd_disk = le32(e64 + 20);
      entries_here = le64(e64 + 24);
      entries = le64(e64 + 32);
      cd_size = le64(e64 + 40);
      cd_offset = le64(e64 + 48);
      data_area_end = end64_offset;
    }
  }
  if (disk != 0 || cd_disk != 0 || entries_here != entries) {
    bad("arquivos em vários volumes não são aceitos.");
  }
  // The central directory must end exactly where the end records begin. Example: with
  // data_area_end 1000 and cd_offset 900, cd_size must be 100.
  if (cd_offset > data_area_end || cd_size != data_area_end - cd_offset) {
    bad("o diretório central está danificado ou o arquivo está truncado.");
  }
  if (cd_size > kMaxCentralSize) bad("o diretório central é grande demais.");
  // Each entry needs at least 46 bytes, which bounds the count before memory is reserved for it.
  if (entries > cd_size / kCentralSize) bad("o diretório central está danificado.");

  std::vector<unsigned char> cd(static_cast<std::size_t>(cd_size));
  if (!cd.empty()) read(cd_offset, cd.data(), cd.size());
  members.reserve(static_cast<std::size_t>(entries));
  std::size_t pos = 0;
  for (std::uint64_t n = 0; n < entries; ++n) {
    // cd.size() - pos cannot wrap, since pos only advances by records already checked to fit.
    if (cd.size() - pos < kCentralSize || le32(&cd[pos]) != kCentralSig) {
      bad("o diretório central está danificado.");
    }
    const unsigned char* h = &cd[pos];
    Member m;
    m.flags = le16(h + 8);
    m.method = le16(h + 10);
    m.crc = le32(h + 16);
    m.compressed = le32(h + 20);
    m.size = le32(h + 24);
    const std::size_t name_len = le16(h + 28), extra_len = le16(h + 30), comment_len = le16(h + 32);
    const std::uint32_t member_disk = le16(h + 34);
    m.local_offset = le32(h + 42);
    const std::size_t record = kCentralSize + name_len + extra_len + comment_len;
    if (cd.size() - pos < record) bad("o diretório central está danificado.");
    m.name.assign(reinterpret_cast<const char*>(h + kCentralSize), name_len);

    // ZIP64 values replace, in this order, each field that holds all ones.
    const bool need_size = m.size == 0xFFFFFFFFu, need_comp = m.compressed == 0xFFFFFFFFu;
    const bool need_offset = m.local_offset == 0xFFFFFFFFu, need_disk = member_disk == 0xFFFF;
    const unsigned char* x = h + kCentralSize + name_len;
    const unsigned char* x_end = x + extra_len;
    bool zip64_seen = false;
    // Walks the id/length blocks of the extra field. Only the first ZIP64 block (id 1) is used,
    // and a block whose length overruns the field is refused.
    while (x_end - x >= 4) {
      const std::uint16_t id = le16(x), len = le16(x + 2);
      if (x_end - x - 4 < len) bad("um campo extra do diretório central está danificado.");
      if (id == 0x0001 && !zip64_seen) {
        zip64_seen = true;
        const unsigned char* v = x + 4;
        std::size_t left = len;
        // Values are taken in the fixed order size, compressed size, offset, and only for the
        // fields that were all ones. Example: if only the offset is all ones, the first 8 bytes
        // are the offset.
        auto take64 = [&](std::uint64_t& field) {
          if (left < 8) bad("o campo ZIP64 de \"" + m.name + "\" está incompleto.");
          field = le64(v);
          v += 8;
          left -= 8;
        };
        if (need_size) take64(m.size);
        if (need_comp) take64(m.compressed);
        if (need_offset) take64(m.local_offset);
        if (need_disk && left < 4) bad("o campo ZIP64 de \"" + m.name + "\" está incompleto.");
      }
      x += 4 + len;
    }
    if (!zip64_seen && (need_size || need_comp || need_offset || need_disk)) {
      bad("falta o campo ZIP64 de \"" + m.name + "\".");
    }
    // When the disk field is all ones, only the presence of its 4 ZIP64 bytes is checked above.
    if (!need_disk && member_disk != 0) bad("arquivos em vários volumes não são aceitos.");
    members.push_back(std::move(m));
    pos += record;
  }
  // Every byte of the directory must belong to some entry. Bytes left over mean the count and the
  // size disagree.
  if (pos != cd.size()) bad("o diretório central está danificado.");

  // Local headers are bounded by cd_offset, so no member's header or data can reach into the
  // central directory.
  for (Member& m : members) read_local_header(m, cd_offset);

  // Members must not share bytes: a zip bomb made of overlapping members
  // reuses one compressed stream many times over.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  spans.reserve(members.size());
  // Each span runs from a member's local header to the end of its compressed data. Once sorted by
  // start, any overlap shows up between neighbours. Example: spans (0,120) and (100,300) are
  // refused.
  for (const Member& m : members) spans.emplace_back(m.local_offset, m.data_offset + m.compressed);
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) bad("há membros que se sobrepõem.");
  }
  names.reserve(members.size());
  // Names are copied apart from the Member entries so that names() can hand out a reference.
  for (const Member& m : members) names.push_back(m.name);
}

void ZipReader::Impl::read_local_header(Member& m, std::uint64_t data_area_end) {
  // Bounds are checked by subtraction against data_area_end, which here is the central directory's
  // offset.
  if (m.local_offset > data_area_end || data_area_end - m.local_offset < kLocalSize) {
    bad("o membro \"" + m.name + "\" aponta para fora do arquivo.");
  }
  unsigned char h[kLocalSize];
  read(m.local_offset, h, sizeof h);
  if (le32(h) != kLocalSig) bad("o cabeçalho do membro \"" + m.name + "\" está danificado.");
  const std::size_t name_len = le16(h + 26), extra_len = le16(h + 28);
  const std::uint64_t header_end = m.local_offset + kLocalSize + name_len + extra_len;
  // The header and the compressed size taken from the central directory must both end by
  // data_area_end.
  if (header_end > data_area_end || data_area_end - header_end < m.compressed) {
    bad("o membro \"" + m.name + "\" ultrapassa a área de dados.");
  }
  std::vector<unsigned char> rest(name_len + extra_len);
  if (!rest.empty()) read(m.local_offset + kLocalSize, rest.data(), rest.size());
  // memcmp with a null pointer is undefined even for zero bytes, and an
  // empty name leaves both buffers without storage.
  if (name_len != m.name.size() ||
      (name_len != 0 && std::memcmp(rest.data(), m.name.data(), name_len) != 0)) {
    bad("o nome do membro \"" + m.name + "\" difere entre o cabeçalho e o diretório central.");
  }
  // The encryption bit (bit 0) and the method must match the directory entry. CRC and sizes are
  // compared only when no data descriptor is used.
  const std::uint16_t local_flags = le16(h + 6);
  if ((local_flags & 1) != (m.flags & 1) || le16(h + 8) != m.method) {
    bad("o cabeçalho do membro \"" + m.name + "\" contradiz o diretório central.");
  }
  // Without a data descriptor the local header repeats CRC and sizes, and
  // they must agree with the central directory.
  if ((local_flags & 8) == 0) {
    std::uint64_t comp = le32(h + 18), size = le32(h + 22);
    // When either 32-bit field is all ones, both values are read from the first 16 bytes of the
    // local ZIP64 block, uncompressed size first. A malformed block ends the search, and the
    // member is then refused as lacking the field.
    if (comp == 0xFFFFFFFFu || size == 0xFFFFFFFFu) {
      const unsigned char* x = rest.data() + name_len;
      const unsigned char* x_end = rest.data() + rest.size();
      bool found = false;
      while (x_end - x >= 4) {
        const std::uint16_t id = le16(x), len = le16(x + 2);
        if (x_end - x - 4 < len) break;
        if (id == 0x0001 && len >= 16) {
          size = le64(x + 4);
          comp = le64(x + 12);
          found = true;
          break;
        }
        x += 4 + len;
      }
      if (!found) bad("falta o campo ZIP64 local de \"" + m.name + "\".");
    }
    if (le32(h + 14) != m.crc || comp != m.compressed || size != m.size) {
      bad("os tamanhos ou o CRC-32 do membro \"" + m.name + "\" não conferem.");
    }
  }
  // copy_member starts reading here.
  m.data_offset = header_end;
}

// path is set before the file is opened so that bad() can name the archive. If open() throws,
// construction fails and impl_ frees the Impl.
ZipReader::ZipReader(const fs::path& archive) : impl_(std::make_unique<Impl>()) {
  impl_->path = archive;
  impl_->file.emplace(archive);
  impl_->open();
}

ZipReader::~ZipReader() = default;

const std::vector<std::string>& ZipReader::names() const {
  return impl_->names;
}

void ZipReader::close() {
  // Resetting the optional releases the file. extract checks it first and refuses from then on.
  impl_->file.reset();
}

namespace {

// Inflates or copies one member into `out`, never past its declared size,
// and checks size and CRC-32 at the end.
void copy_member(ZipReader::Impl& zip, const Member& m, OutputFile& out) {
  const std::string who = "o membro \"" + m.name + "\"";
  // An output buffer is needed only for deflate. Stored data is passed on straight from in_buf.
  std::vector<unsigned char> in_buf(kBufferSize), out_buf(m.method == 8 ? kBufferSize : 0);
  std::uint64_t in_left = m.compressed, in_at = m.data_offset, written = 0;
  // crc32 with a null buffer returns zlib's starting value, to which each chunk is added in order.
  uLong crc = crc32(0, nullptr, 0);
  auto emit = [&](const unsigned char* p, std::size_t n) {
    // Checked before anything is written, so the output never passes the declared size, even by
    // part of a chunk. written never exceeds m.size, so the subtraction cannot wrap.
    if (n > m.size - written) zip.bad(who + " é maior do que o tamanho declarado.");
    crc = crc32_z(crc, p, n);
    out.write(p, n);
    written += n;
  };

  if (m.method == 0) {
    while (in_left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(in_left, kBufferSize));
      zip.read(in_at, in_buf.data(), n);
      in_at += n;
      in_left -= n;
      emit(in_buf.data(), n);
    }
  } else {
    z_stream z{};
    // Negative window bits select raw deflate data with no zlib header, the form ZIP stores.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw Error("Falha interna ao iniciar o zlib.");
    // The guard runs inflateEnd on every exit, including when bad() throws mid-stream.
    struct End {
      z_stream* z;
      ~End() { inflateEnd(z); }
    } end{&z};
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      // Input is refilled only once zlib has used up the whole chunk, and never past the member's
      // compressed size.
      if (z.avail_in == 0 && in_left > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(in_left, kBufferSize));
        zip.read(in_at, in_buf.data(), n);
        in_at += n;
        in_left -= n;
        z.next_in = in_buf.data();
        z.avail_in = static_cast<uInt>(n);
      }
      z.next_out = out_buf.data();
      z.avail_out = static_cast<uInt>(out_buf.size());
      status = inflate(&z, Z_NO_FLUSH);
      const std::size_t produced = out_buf.size() - z.avail_out;
      if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR) {
        zip.bad("os dados comprimidos d" + who + " estão danificados.");
      }
      // Z_BUF_ERROR with no output, no pending input and nothing left to read means the stream
      // stopped before its end marker. Otherwise the loop feeds more input and continues.
      if (status == Z_BUF_ERROR && produced == 0 && z.avail_in == 0 && in_left == 0) {
        zip.bad("os dados comprimidos d" + who + " terminam antes do fim.");
      }
      if (produced > 0) emit(out_buf.data(), produced);
    }
    // Bytes still unread after the end marker, in the buffer or in the file, mean the declared
    // compressed size is wrong.
    if (z.avail_in != 0 || in_left != 0) {
      zip.bad("o tamanho comprimido d" + who + " não confere.");
    }
  }
  // Checked after the loop because a stream may end early without any zlib error.
  if (written != m.size) zip.bad(who + " é menor do que o tamanho declarado.");
  if (crc != m.crc) zip.bad("o CRC-32 d" + who + " não confere (dados danificados).");
}

}  // namespace

// Checks run in order (file open, index, encryption, method, sizes, name), all before anything is
// created on disk.
void ZipReader::extract(std::size_t index, const fs::path& target_dir) {
  if (!impl_->file) throw Error("O arquivo ZIP já foi fechado.");
  if (index >= impl_->members.size()) throw Error("Membro inexistente no arquivo ZIP.");
  const Member& m = impl_->members[index];
  // In the ZIP format, bits 0 and 6 of the general-purpose flags both mark an encrypted member.
  if (m.flags & 0x41) impl_->bad("o membro \"" + m.name + "\" está criptografado.");
  if (m.method != 0 && m.method != 8) {
    impl_->bad("o membro \"" + m.name + "\" usa um método de compressão não suportado (" +
               std::to_string(m.method) + ").");
  }
  // A stored member's compressed and uncompressed sizes must be equal, because its bytes are
  // copied one for one.
  if (m.method == 0 && m.compressed != m.size) {
    impl_->bad("os tamanhos do membro \"" + m.name + "\" não conferem.");
  }
  const fs::path relative = member_relative_path(m.name);
  // Only a trailing slash or backslash marks a folder. The name is still cleaned, so "../x/" makes
  // the folder x.
  const bool is_folder = !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\');
  const fs::path target = target_dir / relative;
  // The cleaned path is checked once more against the target folder before anything is created.
  if (!is_within(target_dir, target)) {
    refuse_name(m.name, "sairia da pasta de destino.");
  }
  if (is_folder) {
    make_dirs(target);
    return;
  }
  // A name made only of dropped parts, such as ".." or "./.", leaves no file name and is refused.
  if (relative.empty()) refuse_name(m.name, "não sobra nenhum nome de arquivo.");
  make_dirs(target.parent_path());
  // A member that fails half-way is not left behind under its own name: it
  // would look like a good program.
  auto out = std::make_unique<OutputFile>(target);
  try {
    copy_member(*impl_, m, *out);
    out->close();
  } catch (...) {
    // The output file is released before removal. A failing remove is ignored so that the original
    // exception propagates.
    out.reset();
    std::error_code ec;
    fs::remove(target, ec);
    throw;
  }
}

}  // namespace quillmere::tools
