/*
 * Lists a folder on POSIX with opendir and readdir, telling each entry's kind by fstatat against
 * the open folder's descriptor: once without following links and, for a link, once more following
 * it. Entries are sorted by path after the read loop. Each failing call's errno becomes the
 * listing's or the entry's reason. followed_kind applies the same dangling-link rule through stat.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "platform/folder_listing.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace quillmere::platform {

namespace {

std::string reason(int err) {
  return errno_text(err);
}

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular_file;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

// A link's target that is not there: a dangling link, or a path through a
// file as if it were a folder.
bool leads_nowhere(int err) {
  return err == ENOENT || err == ENOTDIR;
}

}  // namespace

FolderListing list_folder(const fs::path& dir) {
  FolderListing listing;
  DIR* const folder = ::opendir(dir.c_str());
  if (folder == nullptr) {
    listing.unreadable = reason(errno);
    return listing;
  }
  const int dir_fd = ::dirfd(folder);
  for (;;) {
    // readdir returns null both at the end and on failure, so errno is cleared first to tell the
    // two apart.
    errno = 0;
    const dirent* item = ::readdir(folder);
    if (item == nullptr) {
      // The end of the listing leaves errno as it was; a failed read sets it.
      if (errno != 0) listing.unreadable = reason(errno);
      break;
    }
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.path = dir / name;
    struct stat st {};
    // Relative to dir_fd, so only the name is needed; on failure kind and target stay missing.
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      entry.unreadable = reason(errno);
    } else {
      entry.kind = kind_of(st.st_mode);
      entry.target = entry.kind;
      if (entry.kind == EntryKind::link) {
        if (::fstatat(dir_fd, name.c_str(), &st, 0) == 0) {
          entry.target = kind_of(st.st_mode);
        } else {
          entry.target = EntryKind::missing;
          // A dangling link is an expected outcome, missing with no reason; any other error keeps
          // its reason.
          if (!leads_nowhere(errno)) entry.unreadable = reason(errno);
        }
      }
    }
    listing.entries.push_back(std::move(entry));
  }
  ::closedir(folder);
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
  return listing;
}

EntryKind followed_kind(const fs::path& path) noexcept {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return kind_of(st.st_mode);
  return leads_nowhere(errno) ? EntryKind::missing : EntryKind::other;
}

}  // namespace quillmere::platform
