// Fetching the Windows release archive of FFmpeg and taking ffmpeg.exe and
// ffprobe.exe out of it into target_dir / "ffmpeg" / "bin". Knows nothing of
// the window: progress goes to a callback, failures are quillmere::Error.
//
// The archive is checked before it is opened: its publisher puts the
// archive's SHA-256 beside it, at the archive's URL plus ".sha256", and a
// program taken from an archive that does not match it is never extracted.
// The names stay those of the Windows archive ("ffmpeg.exe") in both builds:
// these are Windows programs whatever system unpacks them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/build_info.h"

namespace quillmere::tools {

// The release archive's address, set where the program is built
// (QUILLMERE_FFMPEG_URL): the publisher's, or a test server's.
inline constexpr const char* FFMPEG_WINDOWS_ESSENTIALS_ZIP = build_info::kFfmpegDownloadUrl;

// Takes a ratio from 0 to 1, or none when the size is not known.
using ProgressCallback = std::function<void(std::optional<double>)>;

// The download's progress hook, called once per block received: tells
// progress_cb how far the download has come, blocks x block_size over
// total_size capped at 1.0 (the last block is usually short), or none when
// total_size <= 0 (no length was announced).
void report(std::int64_t blocks, std::int64_t block_size, std::int64_t total_size,
            const ProgressCallback& progress_cb);

// Downloads, verifies and unpacks the archive; returns the path of the
// placed ffmpeg.exe. Runs wholly on the caller's thread. target_dir is made
// anew first (platform::make_fresh_dir): a folder left there goes, and
// anything else there (a file, a link or junction) is refused and left as
// it is, never written through or removed. `made` is told once the new
// folder is there: from then on target_dir is the caller's to remove, and
// on failure what was written stays for it to remove; before, nothing there
// is ours.
std::filesystem::path download_and_extract_ffmpeg(const std::filesystem::path& target_dir,
                                                  const ProgressCallback& progress_cb,
                                                  const std::string& url,
                                                  const std::function<void()>& made = {});

// The member name as it is compared: ASCII letters lower-cased, every
// back-slash a slash.
std::string _normalised_name(std::string_view name);

// The digest in a published ".sha256" text: the first run of exactly 64
// hexadecimal digits (any case), past a byte-order mark, white space and a
// file name; lower-cased. None when there is no such run.
std::optional<std::string> _published_sha256(std::string_view text);

}  // namespace quillmere::tools
