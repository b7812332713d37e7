#pragma once
// The text of a LIST reply: one long-format line per entry, in the order the file
// system gives them.
//     drwx------ 1 user group          4096 Mar 15 10:00 name\r\n

#include <ctime>
#include <string>

namespace FtpListing {

// One line; name in CP932.
std::string Line(bool isDir, long long size, std::time_t written, std::time_t now, const std::string& name);

// The lines of a directory's entries ("." and ".." left out, and links that lead out of
// home, the real home directory), or of one file.
std::string Of(const std::string& fsPath, bool isDir, const std::string& home, std::time_t now);

}  // namespace FtpListing
