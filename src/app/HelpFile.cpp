/*
 * Looks for the help file in the program folder, then beside the executable, and gives the first
 * path that names a regular file.
 */
#include "app/HelpFile.h"

#include "platform/ProgramDir.h"
#include "platform/TextCodec.h"

#include <sys/stat.h>

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string FindHelpFile(const std::string& programDir, const std::string& executableDir) {
    for (const std::string* dir : {&programDir, &executableDir}) {
        // Skipping an empty directory also keeps back() from being called on an empty string.
        if (dir->empty()) continue;
        // A directory ending in '/' gets no second slash: "/opt/k/" and "/opt/k" both give
        // "/opt/k/Kavorn.html".
        const std::string path = (dir->back() == '/' ? *dir : *dir + '/') + kHelpFileName;
        if (IsRegularFile(path)) return path;
    }
    return {};
}

std::string FindHelpFile() { return FindHelpFile(ProgramDir::FsPath(), ProgramDir::ExecutableDir()); }

std::string HelpFileErrorText() {
    return Mb("ヘルプファイル(") + kHelpFileName + Mb(")を開くことができません。");
}
