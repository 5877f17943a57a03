#pragma once

#include <string>
#include <string_view>

struct stat;

// Replaces a file's contents so that readers see either the old file or the new one whole:
// the new contents go to a temporary file in the same folder, are flushed to the disk and
// renamed over the old file, which keeps its mode. Only a regular file is replaced: a
// symbolic link is followed to its target; a read-only file, a device, a FIFO, a folder or a
// dangling link is refused and left as it is.
namespace AtomicFileWriter {

// Gives a new file the owner, group and mode of the file that it is to replace, so that a
// private file stays private and a group's file stays the group's. An owner or group that
// this user cannot give (not root, not a member of the group) stays as created; the group's
// permission bits are then dropped, so that no other group gains access. False when the
// mode cannot be set (errno tells why).
bool takeOverOwnerAndMode(int descriptor, const struct stat& previous);

// False when any step fails (no access, disk full); the old file is then left as it was and
// no temporary file remains. errno tells why.
bool replaceFile(const std::string& path, std::string_view contents);

} // namespace AtomicFileWriter
