/*
 * Reads, writes and copies whole files with raw POSIX calls, retrying reads and writes that a
 * signal interrupts. Replace writes into a fresh temporary beside the target, syncs it, renames it
 * over the target and then syncs the folder so that the rename itself is on disk. On any failure
 * before the rename the temporary is unlinked and the first errno is put back for the caller. Copy
 * reads the whole source with ReadAll before it creates the target.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteFully(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    // write may take fewer bytes than asked, so the loop moves on by what it took until nothing is
    // left.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

namespace AtomicFile {

bool Replace(const std::string& path, std::string_view contents, mode_t mode) {
    // Keep the mode of an existing file unless it is looser than asked.
    struct stat st{};
    // Masking with the existing bits can only clear bits: asking for 0644 over an existing 0600
    // file gives 0600.
    if (::stat(path.c_str(), &st) == 0) mode = static_cast<mode_t>(st.st_mode & 07777 & mode);

    std::string temp = path + ".tmpXXXXXX";
    // mkstemp fills in the six X's in place and creates the file exclusively, so two writers never
    // share a temporary.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0 && WriteFully(fd, contents) && ::fsync(fd) == 0;
    // The errno is saved now because close and unlink below may overwrite it.
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    // The rename has already happened, so a folder that cannot be opened or synced does not make
    // the call fail.
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool ReadAll(const std::string& path, std::string& contents) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    contents.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool Copy(const std::string& from, const std::string& to, mode_t mode) {
    std::string data;
    if (!ReadAll(from, data)) return false;
    // O_EXCL makes the copy fail when the target exists, so an existing file is never overwritten.
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = WriteFully(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

}  // namespace AtomicFile
