#pragma once

#include <string>
#include <string_view>

// Replaces a file's contents so that readers see either the old file or the new one whole:
// the new contents go to a temporary file in the same folder, are flushed to the disk and
// renamed over the old file. A symbolic link is written through to its target.
namespace AtomicFileWriter {

// False when any step fails (no access, disk full); the old file is then left as it was and
// no temporary file remains. errno tells why.
bool replaceFile(const std::string& path, std::string_view contents);

} // namespace AtomicFileWriter
