/*
 * Downloads the FFmpeg release archive only after fetching its published SHA-256, and hashes the
 * bytes as they are written. It then extracts the .exe members of the bin folder that holds the
 * first ffmpeg.exe found, copies ffmpeg.exe and ffprobe.exe into the tool's bin folder, and
 * removes the archive and the unpacked folder. expected_sha256 and _published_sha256 supply the
 * digest, and report turns block counts into a ratio for the callback. target_dir is made fresh
 * and `made` is called before any network access.
 */
#include "tools/ffmpeg_download.h"

#include <algorithm>
#include <cctype>

#include "core/directories.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/https_download.h"
#include "platform/sha256.h"
#include "platform/text.h"
#include "tools/zip_reader.h"

namespace fs = std::filesystem;

namespace quillmere::tools {

namespace {

constexpr std::string_view kFfmpegSuffix = "/bin/ffmpeg.exe";
// The suffix without its leading slash, so cutting it from a member name leaves a prefix that ends
// in a separator: "ffmpeg-x/bin/ffmpeg.exe" leaves "ffmpeg-x/".
constexpr std::size_t kFfmpegTail = 14;  // "bin/ffmpeg.exe"
// A checksum file is a line of text; anything larger is not one.
constexpr std::size_t kMaxChecksumBytes = 64 * 1024;

bool is_hex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

std::string expected_sha256(const std::string& url) {
  std::string text;
  try {
    // Fetched into memory and capped at kMaxChecksumBytes; a failure is rethrown with the cause's
    // own message appended.
    text = platform::download_to_memory(url + ".sha256", kMaxChecksumBytes);
  } catch (const Error& e) {
    throw Error(
        "Não foi possível obter a soma de verificação (SHA-256) publicada do FFmpeg; nada foi "
        "baixado. " +
        std::string(e.what()));
  }
  // A text with no 64-digit run is refused here, so the archive itself is never requested.
  const auto digest = _published_sha256(text);
  if (!digest) {
    throw Error(
        "A soma de verificação publicada do FFmpeg não contém um SHA-256 válido; nada foi "
        "baixado.");
  }
  return *digest;
}

}  // namespace

std::string _normalised_name(std::string_view name) {
  std::string out = platform::ascii_lower(name);
  // Lets members stored with back-slashes or upper case still match kFfmpegSuffix.
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::optional<std::string> _published_sha256(std::string_view text) {
  // Drops a UTF-8 byte-order mark so that its bytes cannot join a run.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_hex(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_hex(text[end])) ++end;
    // Shorter or longer runs are skipped whole, because i jumps to end. In "ff...ffmpeg.zip", the
    // "ff" before 'm' is a run of 2 and is passed over.
    if (end - i == 64) {
      return platform::ascii_lower(text.substr(i, 64));
    }
    i = end;
  }
  return std::nullopt;
}

void report(std::int64_t blocks, std::int64_t block_size, std::int64_t total_size,
            const ProgressCallback& progress_cb) {
  if (total_size <= 0) {
    progress_cb(std::nullopt);
    return;
  }
  // Example: 3 blocks of 8192 over 20000 bytes gives 24576 / 20000 = 1.2288, which is capped to
  // 1.0.
  const double ratio = static_cast<double>(blocks) * static_cast<double>(block_size) /
                       static_cast<double>(total_size);
  progress_cb(std::min(ratio, 1.0));
}

fs::path download_and_extract_ffmpeg(const fs::path& target_dir,
                                     const ProgressCallback& progress_cb, const std::string& url,
                                     const std::function<void()>& made) {
  // Made anew, as a real folder: a link or junction left at its name would
  // have the archive written, and later removed, where it points.
  if (target_dir.has_parent_path()) platform::make_dirs(target_dir.parent_path());
  platform::make_fresh_dir(target_dir);
  if (made) made();
  const fs::path zip_path = target_dir / "ffmpeg.zip";

  // The published digest first: without it nothing is fetched at all.
  const std::string expected = expected_sha256(url);
  platform::Sha256 digest;
  // Each chunk is hashed as it arrives, so the archive is not read a second time to verify it.
  platform::download_to_file(
      url, zip_path,
      [&](std::int64_t blocks, std::int64_t block_size, std::int64_t total_size) {
        report(blocks, block_size, total_size, progress_cb);
      },
      [&](const char* data, std::size_t size) { digest.update(data, size); });
  // On a mismatch the archive stays in target_dir, which by then is the caller's to remove.
  if (digest.finish_hex() != expected) {
    throw Error(
        "O arquivo baixado do FFmpeg não confere com a soma de verificação SHA-256 publicada; "
        "nada foi extraído.");
  }

  std::string ffmpeg_member;
  {
    ZipReader zip(zip_path);
    const auto& names = zip.names();
    // The leading slash of kFfmpegSuffix means a top-level "bin/ffmpeg.exe", with no folder above
    // it, does not match.
    const auto found = std::find_if(names.begin(), names.end(), [](const std::string& name) {
      return _normalised_name(name).ends_with(kFfmpegSuffix);
    });
    if (found == names.end()) {
      throw Error("Não foi possível encontrar ffmpeg.exe dentro do arquivo baixado.");
    }
    ffmpeg_member = *found;
    const std::string base_prefix = ffmpeg_member.substr(0, ffmpeg_member.size() - kFfmpegTail);
    // Only .exe members under this same bin folder, or deeper, are extracted, so ffprobe comes
    // from the same build as the chosen ffmpeg.
    const std::string selected_prefix = _normalised_name(base_prefix) + "bin/";
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string name = _normalised_name(names[i]);
      if (name.starts_with(selected_prefix) && name.ends_with(".exe")) zip.extract(i, target_dir);
    }
    // The reader is closed before the archive file is removed below.
    zip.close();
  }

  platform::remove_file_if_exists(zip_path);
  const fs::path final_bin_dir = core::tool_bin_dir(target_dir);
  platform::make_dirs(final_bin_dir);

  const fs::path member_dir = (target_dir / member_relative_path(ffmpeg_member)).parent_path();
  // A missing ffprobe.exe is skipped without error; only ffmpeg.exe is required, by the check at
  // the end.
  for (const char* tool : {"ffmpeg.exe", "ffprobe.exe"}) {
    const fs::path source = member_dir / tool;
    std::error_code ec;
    if (fs::is_regular_file(source, ec)) {
      platform::copy_file_with_times(source, final_bin_dir / tool);
    }
  }

  const std::string base_prefix = ffmpeg_member.substr(0, ffmpeg_member.size() - kFfmpegTail);
  const fs::path extracted_root =
      platform::make_absolute(target_dir / member_relative_path(base_prefix));
  // Judged on whole path components: only a folder strictly inside
  // target_dir is ever removed.
  if (platform::is_within(target_dir, extracted_root) &&
      !platform::is_within(extracted_root, target_dir)) {
    platform::remove_tree_quietly(extracted_root);
  }

  const fs::path result = final_bin_dir / "ffmpeg.exe";
  std::error_code ec;
  // Catches a copy that silently produced nothing, because the loop above skips sources that are
  // not regular files.
  if (!fs::is_regular_file(result, ec)) {
    throw Error("O ffmpeg.exe não foi extraído corretamente.");
  }
  return result;
}

}  // namespace quillmere::tools
