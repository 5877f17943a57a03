#pragma once

#include <string>
#include <string_view>

// Replaces a file's contents so that readers see either the old file or the new one whole:
// the new contents go to a temporary file in the same folder, are flushed to the disk and
// renamed over the old file, which keeps its mode. Only a regular file is replaced: a
// symbolic link is followed to its target; a read-only file, a device, a FIFO, a folder or a
// dangling link is refused and left as it is.
namespace AtomicFileWriter {

// False when any step fails (no access, disk full); the old file is then left as it was and
// no temporary file remains. errno tells why.
bool replaceFile(const std::string& path, std::string_view contents);

} // namespace AtomicFileWriter
