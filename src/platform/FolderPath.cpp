/*
 * Creates folders with std::filesystem and tests writability by creating a unique file with
 * mkstemp and removing it.
 */
#include "platform/FolderPath.h"

#include <cerrno>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

std::optional<FolderError> MakeFolderPath(const std::string& fsPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fsPath, ec);
    if (ec) return FolderError{fsPath, ec.value()};
    // When the path exists but is not a folder and no error code was set, the result is ENOTDIR.
    if (!fs::is_directory(fsPath, ec)) return FolderError{fsPath, ec ? ec.value() : ENOTDIR};
    return std::nullopt;
}

std::optional<FolderError> CheckFolderWritable(const std::string& fsPath) {
    std::string probe = fsPath + "/.write-testXXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return FolderError{fsPath, errno};
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}
