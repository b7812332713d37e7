#pragma once
// FTP paths of one account: virtual paths use '/' and "/" is the account's home
// directory. A virtual path is resolved on the file system one component at a time
// under the real (symbolic links resolved) home: each component is looked up among the
// directory's entries ignoring case (an entry of exactly that name first), and every
// step must stay inside the home. ".." above the home, and a link that leads out of it,
// give Outside. Components lose their leading and trailing dots; ".", empty and
// all-dot components fall away.
//
// Virtual texts are CP932; file-system paths are UTF-8.

#include <string>
#include <string_view>

namespace FtpPath {

// '\' becomes '/', "//" collapses to "/".
std::string Normalize(std::string_view virtualPath);

struct Resolved {
    enum class Outcome { Found, Missing, Outside };
    Outcome outcome = Outcome::Missing;
    // Found: the real path. Missing: the real path of the part that exists, with the
    // names of the rest. Outside: empty.
    std::string fsPath;
    // Found: the entry as named in its directory (a link is not followed here).
    std::string entryPath;
    bool isDir = false;
};

// path: absolute, or relative to currentDir (an absolute virtual path).
Resolved Resolve(std::string_view homeDir, std::string_view currentDir, std::string_view path);

// The virtual path of a file-system path inside the home: "/" for the home itself,
// else "/" and the path below it, in lower case (ASCII letters; double-byte characters
// are kept).
std::string VirtualOf(std::string_view homeDir, const std::string& fsPath);

// The real path of the home directory; empty when it does not exist.
std::string RealHome(std::string_view homeDir);

// Whether path is root or lies below it, by whole components.
bool IsInside(const std::string& root, const std::string& path);

}  // namespace FtpPath
