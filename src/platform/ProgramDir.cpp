/*
 * Finds the program folder: KAVORN_HOME when it is set and not empty, otherwise the folder of the
 * running executable read through /proc/self/exe. FsJoin appends a relative path to that folder
 * with exactly one separator.
 */
#include "platform/ProgramDir.h"

#include <cstdlib>
#include <limits.h>
#include <unistd.h>

namespace ProgramDir {

std::string FsPath() {
    if (const char* home = std::getenv("KAVORN_HOME"); home && *home) {
        std::string dir(home);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    return ExecutableDir();
}

std::string ExecutableDir() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string exe(buffer, static_cast<size_t>(n));
    auto slash = exe.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

std::string FsJoin(const std::string& relative) {
    std::string dir = FsPath();
    // The root folder already ends in a separator, so "/" joined with "x" gives "/x", not "//x".
    if (dir != "/") dir += '/';
    return dir + relative;
}

}  // namespace ProgramDir
