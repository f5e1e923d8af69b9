// Reading a folder's entries for a scan of many files: each entry with what
// it is and, for a link, what it leads to. A folder or an entry that cannot
// be read says so with the system's reason; it never reads as empty or
// absent. Paths of any length are read (on Windows past the 260 characters
// of the classic path limit).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_ops.h"

namespace quillmere::platform {

struct FolderEntry {
  // The listed folder's path as it was given, joined with the entry's name.
  std::filesystem::path path;
  // The entry itself, a link or junction not followed.
  EntryKind kind = EntryKind::missing;
  // What the entry leads to: for a link, its target (missing when it leads
  // nowhere); for anything else the same as `kind`.
  EntryKind target = EntryKind::missing;
  // The system's reason when what the entry is or leads to could not be
  // told (then `kind` or `target` is missing); empty otherwise.
  std::string unreadable;
};

struct FolderListing {
  // Without "." and "..", sorted by path.
  std::vector<FolderEntry> entries;
  // The system's reason when the folder could not be opened or read to its
  // end (then `entries` holds what was read before); empty otherwise.
  std::string unreadable;
};

FolderListing list_folder(const std::filesystem::path& dir);

// What `path` leads to, links and junctions followed: missing when nothing
// is there or a link leads nowhere, other when it cannot be told.
EntryKind followed_kind(const std::filesystem::path& path) noexcept;

}  // namespace quillmere::platform
