// File-system operations with the program's own failure texts. Every failure
// that a user may see is a quillmere::Error in Portuguese naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::platform {

// Makes a folder with its missing parents; an existing folder is fine.
void make_dirs(const std::filesystem::path& dir);
// Deletes a file; a missing one is fine.
void remove_file_if_exists(const std::filesystem::path& file);
// Copies a file over any existing target, keeping its modification and access
// times. Copying a file onto itself fails: the copy would empty it first.
void copy_file_with_times(const std::filesystem::path& from, const std::filesystem::path& to);
// Creates a new, empty file in `dir` whose name starts with `prefix`, ends
// with `suffix` and is unique there, and closes it. The create is exclusive:
// nothing already there, a link included, is followed, opened or emptied.
std::filesystem::path create_unique_file(const std::filesystem::path& dir,
                                         const std::string& prefix, const std::string& suffix);

// A new, empty file in `target`'s folder, for what will be renamed over
// `target`: created exclusively as create_unique_file creates, under a short
// name of its own ("." then eight hexadecimal digits then ".tmp") that does
// not grow with `target`'s, so that it fits wherever `target`'s name fits.
// On POSIX it has the permissions `target` is to have: those of the file
// there when there is one, otherwise those any new file gets (0666 less the
// umask), so that other accounts read a saved clip as they read any file.
std::filesystem::path create_temporary_beside(const std::filesystem::path& target);

// Whether `name` is one that create_temporary_beside or make_alias gives its
// temporary entry: "." then eight lower-case hexadecimal digits then ".tmp",
// exactly. A run killed before it could clean up leaves such entries.
bool is_temporary_name(std::string_view name);

// Removes from the folder `dir` what a killed run left under a temporary
// name (is_temporary_name): files, and on POSIX the links make_alias makes
// there, each removed as itself, never what it leads to. A folder, or
// anything else under such a name, is left as it is, and so is every other
// entry. Failures are ignored: what stays is no worse than before.
void remove_stale_temporaries(const std::filesystem::path& dir) noexcept;

// Copies `from` beside `to` under a temporary name (times and, on POSIX,
// permissions kept), then renames it over `to`: a reader of `to` sees the
// old file or the whole new one, never half of it. The temporary file is
// removed on failure.
void install_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

// Where a file saved at `path` lands. On POSIX a symbolic link there (or a
// chain of them) names the file it leads to: the result is that file's
// path, or, for a link that leads to nothing yet, the path its last target
// names, where the new file is to be made. Anything else, and every path
// on Windows, is its own destination. None when the links lead to nothing
// with a name to save under: a loop of links, or a link the system keeps
// to an object outside the file system ("/dev/stdout" to a pipe).
std::optional<std::filesystem::path> link_destination(const std::filesystem::path& path);

// The absolute path of what `path` leads to, every link and junction on
// the way followed; none when nothing is there or it cannot be told. Two
// names of one file give the same path (on Windows, up to letter case).
std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path);

// Makes `alias` stand for the file `target`, replacing whatever file or
// link is at `alias` in one step (a reader sees the old entry or the new
// one): on POSIX a symbolic link whose text is `target`'s path relative to
// `alias`'s folder, so that the two can move together; on Windows, where a
// link needs a right a user may not hold, a copy of `target` made as
// install_file_atomically makes it. Made under a temporary name beside
// `alias` first, which is removed on failure. Says which it made. Throws
// quillmere::Error.
enum class AliasKind { link, copy };
AliasKind make_alias(const std::filesystem::path& alias, const std::filesystem::path& target);

// Whether something exists at `path`; false also when that cannot be told
// (no access, a name the system refuses).
bool path_exists(const std::filesystem::path& path) noexcept;

// Removes a folder with all it holds; every failure is ignored. A link or
// junction, at `dir` itself or anywhere below it, is removed as a link: what
// it points to is never entered, emptied or deleted. (Under wine a link
// made on the host's side cannot be deleted without what it leads to: it
// stays where it is.)
void remove_tree_quietly(const std::filesystem::path& dir) noexcept;

// Makes `dir` anew for the program's own use: a real folder left there
// goes first (removed as remove_tree_quietly does), then a new empty folder
// is created exclusively (on POSIX readable only by this user) and checked
// to be a real folder, not a link or junction. Anything else at that name
// (a file, a link or junction, a link that leads nowhere) is somebody
// else's: it is refused and left exactly as it is, and so is whatever it
// leads to. Its parent must exist. Throws quillmere::Error.
void make_fresh_dir(const std::filesystem::path& dir);

// A new folder in `parent` named `prefix`, a random tag and `suffix`, made
// exclusively as make_fresh_dir makes it (nothing already there is touched:
// a taken name is skipped). Throws quillmere::Error.
std::filesystem::path create_unique_dir(const std::filesystem::path& parent,
                                        const std::string& prefix, const std::string& suffix);

// Renames `from` over `to`, replacing a file there in one step; a link at
// `to` is replaced itself, never written through. Throws quillmere::Error.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// True when both paths reach the same file (same volume and file id, links
// followed), however differently they are spelt; false when either cannot
// be looked at.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

// What is at `path` itself, a link or junction not followed. Under wine a
// link made on the host's side shows as what it leads to, except to the
// name its handle reports: such a link counts as a link too.
enum class EntryKind { missing, regular_file, directory, link, other };
EntryKind entry_kind(const std::filesystem::path& path) noexcept;

std::filesystem::path make_absolute(const std::filesystem::path& path);

// True when `path` is `root` or lies below it, judged on whole components of
// the lexically normal absolute forms ("/a/bc" is not below "/a/b").
bool is_within(const std::filesystem::path& root, const std::filesystem::path& path);

// True when `path`, which need not exist yet, is the folder `root` or lies
// below it as the file system sees it, whatever the spelling: the nearest
// folder on `path`'s way that exists, with every link and junction on the
// way followed, is `root` (same volume and file id, so another letter case
// or a second name of the same folder counts) or lies below it; the parts
// of `path` still missing are taken as the real folders they would be made
// as. False when `root` cannot be looked at.
bool lies_within(const std::filesystem::path& root, const std::filesystem::path& path);

// A file written from the start (created, or emptied first). Writes go
// straight to the system, so the caller decides the block size.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const void* data, std::size_t size);
  // Flushes and closes, reporting a failure (a full disk shows here on some
  // systems). The destructor closes quietly when this was not called.
  void close();

 private:
  std::filesystem::path path_;
  std::intptr_t handle_;
};

// A file read at given offsets.
class InputFile {
 public:
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uint64_t size() const { return size_; }
  // Reads exactly `size` bytes at `offset`; fails when the file holds fewer.
  void read_at(std::uint64_t offset, void* data, std::size_t size);

 private:
  std::filesystem::path path_;
  std::intptr_t handle_;
  std::uint64_t size_ = 0;
};

}  // namespace quillmere::platform
