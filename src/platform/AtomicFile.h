#pragma once
// Whole-file replacement: the new contents go to a temporary file in the same folder,
// are flushed to disk and renamed over the target, so a reader sees the old file or
// the new one and never a cut-off one.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace AtomicFile {

// Paths are file-system (UTF-8) paths. mode applies when the file is created. False when
// the file could not be written (errno tells why); the file is then left as it was.
bool Replace(const std::string& path, std::string_view contents, mode_t mode = 0644);

// Reads a whole file; false when it cannot be opened or read (errno tells why).
bool ReadAll(const std::string& path, std::string& contents);

// Copies a file byte for byte to a new file (created with mode); false when the
// source cannot be read or the target cannot be written.
bool Copy(const std::string& from, const std::string& to, mode_t mode = 0600);

}  // namespace AtomicFile
