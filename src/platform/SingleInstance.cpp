/*
 * Keeps one instance per user with an open-file-description write lock on a file in a user-only
 * runtime folder. Acquire opens or creates the lock file and takes the lock without waiting. It
 * then writes the process id and keeps the descriptor until destruction, which releases the lock.
 * Holder opens the same file read-only and asks with F_OFD_GETLK whether a conflicting lock
 * exists; it reads the recorded id only in that case.
 */
#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct flock WholeFileLock(short type) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end
    lock.l_pid = 0;  // required by the open-file-description operations
    return lock;
}

void WritePid(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    // The file is emptied first, so a shorter id leaves no digits of an older, longer one behind.
    if (::ftruncate(fd, 0) == 0) [[maybe_unused]] ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
}

pid_t ReadPid(int fd) {
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return 0;
    long value = 0;
    // Reads leading digits only, so "1234\n" gives 1234; a file with no leading digits gives 0.
    for (ssize_t i = 0; i < n && buffer[i] >= '0' && buffer[i] <= '9'; ++i) {
        value = value * 10 + (buffer[i] - '0');
        if (value > 4194304) return 0;  // beyond any process id
    }
    return static_cast<pid_t>(value);
}

}  // namespace

SingleInstanceLock::~SingleInstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string SingleInstanceLock::RuntimeDir() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
        struct stat st{};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) return xdg;
    }
    std::string dir = "/tmp/kavorn-" + std::to_string(::getuid());
    // The fallback folder is created owner-only. Whether new or existing, it is then checked with
    // lstat, so a symbolic link or a folder owned by or open to others is refused.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Only a real folder of our own, open to nobody else, will do.
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return {};
    return dir;
}

std::string SingleInstanceLock::RuntimePath(const std::string& name) {
    std::string dir = RuntimeDir();
    return dir.empty() ? std::string() : dir + "/" + name;
}

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::string& name) {
    std::string path = RuntimePath(name + ".lock");
    if (path.empty()) return Result::Failed;
    // O_NOFOLLOW refuses a symbolic link placed at the lock path.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Failed;
    struct flock lock = WholeFileLock(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        int err = errno;
        ::close(fd);
        // EAGAIN or EACCES means another open file description holds a conflicting lock; any other
        // error is a plain failure.
        return err == EAGAIN || err == EACCES ? Result::HeldElsewhere : Result::Failed;
    }
    WritePid(fd);
    m_fd = fd;
    return Result::Acquired;
}

pid_t SingleInstanceLock::Holder(const std::string& name) {
    const std::string path = RuntimePath(name + ".lock");
    if (path.empty()) return 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    struct flock lock = WholeFileLock(F_WRLCK);
    pid_t pid = 0;
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) pid = ReadPid(fd);
    ::close(fd);  // an open-file-description lock of this process stays with its own file
    return pid;
}
