// Our reader of ZIP archives, over zlib, shared by both builds: a file
// format and the policy of what an archive may write, with the file system
// reached through platform/. It trusts
// nothing in the archive: every offset and size is checked against the file
// and against the other members before a byte is used, and no member is
// written larger than it declares, so a damaged or hostile archive ends in a
// quillmere::Error, never in a crash or a write outside the target folder.
//
// Stored and deflated members; ZIP64 sizes and offsets; data descriptors
// (sizes are taken from the central directory). Encrypted members, other
// methods and archives split over several disks are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::tools {

// The parts of a member name that may become a path below a folder: both
// slashes separate, a leading drive ("C:") and every empty, "." and ".."
// part are dropped. With `windows_rules` a part that Windows would read as
// something else is refused: a device name (CON, NUL, COM1, "nul.txt", ...),
// a colon (an alternate data stream), a character that Windows forbids, or a
// trailing dot or space, which Windows strips. A NUL byte or text that is not
// UTF-8 is refused everywhere. Refusal is a quillmere::Error.
std::vector<std::string> member_path_parts(std::string_view name, bool windows_rules);
// The same parts as a relative path, by the rules of the running system.
std::filesystem::path member_relative_path(std::string_view name);

class ZipReader {
 public:
  // Opens the archive and checks its whole directory; fails when the file is
  // not a ZIP archive, is truncated, or its directory is damaged or
  // contradicts itself (members that overlap, sizes that disagree).
  explicit ZipReader(const std::filesystem::path& archive);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Member names as stored, in the order of the central directory.
  const std::vector<std::string>& names() const;

  // Writes member `index` to target_dir / member_relative_path(name), making
  // the folders on the way; a name that ends in a separator makes a folder.
  // Checks the size and the CRC-32 as it goes; on any failure the partly
  // written file is deleted.
  void extract(std::size_t index, const std::filesystem::path& target_dir);

  // Releases the file; further calls fail. The destructor closes too.
  void close();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillmere::tools
