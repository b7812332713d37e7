/*
 * Builds LIST text. Each entry goes through EntryLine, which resolves it with realpath, keeps it
 * only inside home and stats the target. A symbolic link is therefore shown with its target's type
 * and size.
 */
#include "servers/FtpListing.h"

#include "app/Share.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "servers/FtpPath.h"

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace FtpListing {

std::string Line(bool isDir, long long size, std::time_t written, std::time_t now, const std::string& name) {
    // The size is padded to 14 columns, so the columns line up for sizes of up to 14 digits.
    return std::string(isDir ? "drwx------" : "-rwx------") + " 1 user group " + StrFormat("%14lld", size) +
           FormatFtpListDate(written, now) + name + "\r\n";
}

namespace {

// The entry's line, or nothing when it cannot be read or leads out of home.
std::string EntryLine(const std::string& path, const std::string& fsName, const std::string& home, std::time_t now) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    struct stat st {};
    // An entry that fails gives an empty string and so simply drops out of the listing.
    if (!real || !FtpPath::IsInside(home, real.get()) || ::stat(real.get(), &st) != 0) return {};
    return Line(S_ISDIR(st.st_mode), static_cast<long long>(st.st_size), st.st_mtime, now, TextCodec::FromFsName(fsName));
}

}  // namespace

std::string Of(const std::string& fsPath, bool isDir, const std::string& home, std::time_t now) {
    std::string text;
    if (!isDir) {
        const std::size_t slash = fsPath.rfind('/');
        // A path without a slash is its own name.
        return EntryLine(fsPath, slash == std::string::npos ? fsPath : fsPath.substr(slash + 1), home, now);
    }
    DIR* d = ::opendir(fsPath.c_str());
    if (!d) return text;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        text += EntryLine(fsPath == "/" ? "/" + name : fsPath + "/" + name, name, home, now);
    }
    ::closedir(d);
    return text;
}

}  // namespace FtpListing
