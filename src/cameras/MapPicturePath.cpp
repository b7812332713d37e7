/*
 * Resolves a stored CP932 picture path to an existing regular file: first the path itself, then
 * its last component looked up in three folders in turn.
 */
#include "cameras/MapPicturePath.h"

#include "platform/ProgramDir.h"
#include "platform/TextCodec.h"

#include <sys/stat.h>

namespace {

// Directories and missing paths fail; an empty path is refused before stat is called.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The last part of a path whose separators may be '/' or '\'.
std::string FileNameOf(const std::string& cp932) {
    // Starts after whichever of the last '/' or last '\' comes later, so mixed separators work:
    // "C:\maps/a\b.jpg" gives "b.jpg".
    std::size_t start = 0;
    for (char separator : {'/', '\\'}) {
        const std::size_t at = TextCodec::FindLastChar(cp932, separator);
        if (at != std::string::npos && at + 1 > start) start = at + 1;
    }
    // A drive letter without a separator ("C:plan.jpg").
    if (start == 0 && cp932.size() > 2 && cp932[1] == ':') start = 2;
    return cp932.substr(start);
}

}  // namespace

std::string ResolveMapPicture(const std::string& storedCp932, const std::string& programDir,
                              const std::string& executableDir) {
    const std::string stored = TextCodec::ToFsName(storedCp932);
    if (IsRegularFile(stored)) return stored;
    const std::string name = TextCodec::ToFsName(FileNameOf(storedCp932));
    // A stored path that ends in a separator, or whose last part is "." or "..", names no file, so
    // no folder is searched.
    if (name.empty() || name == "." || name == "..") return {};
    for (const std::string& dir : {programDir + "/img", executableDir + "/img", programDir}) {
        // An empty programDir or executableDir turns into "/img" or "", which would search the
        // root; these are skipped.
        if (dir.empty() || dir == "/img") continue;
        const std::string candidate = dir + "/" + name;
        if (IsRegularFile(candidate)) return candidate;
    }
    return {};
}

std::string ResolveMapPicture(const std::string& storedCp932) {
    return ResolveMapPicture(storedCp932, ProgramDir::FsPath(), ProgramDir::ExecutableDir());
}
