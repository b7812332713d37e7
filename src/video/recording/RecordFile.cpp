#include "video/recording/RecordFile.h"

#include "video/recording/RecordHeader.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// A file by its folder's identity and its name, so that every spelling of the folder
// ("a/b", "a//b/", "a/./b", a link to it) names the same lock; a path whose folder
// cannot be looked up is kept as its text.
struct LockKey {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    auto operator<=>(const LockKey&) const = default;
};

LockKey KeyOf(const std::string& fsPath) {
    const std::size_t slash = fsPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : fsPath.substr(0, slash + 1);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return {0, 0, fsPath};
    return {st.st_dev, st.st_ino, fsPath.substr(slash == std::string::npos ? 0 : slash + 1)};
}

std::mutex g_locksMutex;
std::map<LockKey, std::weak_ptr<std::mutex>> g_locks;

thread_local int t_lastWriteError = 0;
thread_local int t_lastOpenError = 0;

bool WriteAll(int fd, iovec* parts, int count) {
    while (count > 0) {
        const ssize_t n = ::writev(fd, parts, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            t_lastWriteError = n < 0 ? errno : EIO;
            return false;
        }
        auto done = static_cast<std::size_t>(n);
        while (count > 0 && done >= parts->iov_len) {
            done -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + done;
            parts->iov_len -= done;
        }
    }
    return true;
}

// Cuts a partial frame off again (regular files only); should that fail too, the reader
// still finds every whole picture before it. A file that held nothing before (a full
// disk at the hour's first frame) is removed instead of being left empty.
void CutBack(int fd, off_t size, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (size == 0) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
            ::unlink(path.c_str()) == 0)
            return;
    }
    if (::ftruncate(fd, size) != 0) return;
}

}  // namespace

int RecordFile::LastWriteError() { return t_lastWriteError; }

int RecordFile::LastOpenError() { return t_lastOpenError; }

std::shared_ptr<std::mutex> RecordFile::LockFor(const std::string& fsPath) {
    LockKey key = KeyOf(fsPath);
    std::lock_guard guard(g_locksMutex);
    std::weak_ptr<std::mutex>& entry = g_locks[std::move(key)];
    std::shared_ptr<std::mutex> lock = entry.lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        entry = lock;
        if (g_locks.size() > 256) std::erase_if(g_locks, [](const auto& e) { return e.second.expired(); });
    }
    return lock;
}

bool RecordFile::Locked::Open(const std::string& fsPath) {
    Close();
    const int fd = ::open(fsPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        t_lastOpenError = errno;
        return false;
    }
    m_lock = LockFor(fsPath);
    m_lock->lock();
    m_fd = fd;
    m_path = fsPath;
    return true;
}

bool RecordFile::Locked::Empty() const {
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_size == 0;
}

bool RecordFile::Locked::Write(const std::uint8_t* header, std::size_t headerLength, const std::uint8_t* data,
                               std::size_t length) {
    if (m_fd < 0) return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) st.st_size = -1;
    iovec parts[2] = {{const_cast<std::uint8_t*>(header), headerLength}, {const_cast<std::uint8_t*>(data), length}};
    if (WriteAll(m_fd, parts, 2)) return true;
    if (st.st_size >= 0) CutBack(m_fd, st.st_size, m_path);
    return false;
}

void RecordFile::Locked::Close() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    m_lock->unlock();
    m_lock.reset();
}

namespace {

// The recording files a thread appends to, kept open between its frames: a receive
// thread writes one camera's home and mirror file of the hour. Before each write the
// path is looked up again, and a file that was removed or replaced meanwhile is opened
// anew, so that no frame goes into a file nobody can see.
class OpenFiles {
public:
    static constexpr std::size_t kKept = 2;

    ~OpenFiles() {
        for (const Entry& e : m_entries) ::close(e.fd);
    }

    // The file's descriptor with the path's current size in size; -1 when it cannot
    // be opened. Called with the path's lock held.
    int Get(const std::string& path, off_t& size) {
        struct stat st {};
        const bool exists = ::stat(path.c_str(), &st) == 0;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->path != path) continue;
            if (exists && st.st_dev == it->dev && st.st_ino == it->ino) {
                size = st.st_size;
                return it->fd;
            }
            ::close(it->fd);
            m_entries.erase(it);
            break;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            t_lastOpenError = errno;
            return -1;
        }
        if (::fstat(fd, &st) != 0) {
            t_lastOpenError = errno;
            ::close(fd);
            return -1;
        }
        if (m_entries.size() >= kKept) {
            ::close(m_entries.front().fd);
            m_entries.erase(m_entries.begin());
        }
        try {
            m_entries.push_back({path, fd, st.st_dev, st.st_ino});
        } catch (...) {
            t_lastOpenError = ENOMEM;
            ::close(fd);
            return -1;
        }
        size = st.st_size;
        return fd;
    }

    // Forgets a file whose write failed, so that the next frame opens it again.
    void Drop(int fd) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->fd == fd) {
                ::close(fd);
                m_entries.erase(it);
                return;
            }
    }

private:
    struct Entry {
        std::string path;
        int fd;
        dev_t dev;
        ino_t ino;
    };
    std::vector<Entry> m_entries;  // oldest first
};

thread_local OpenFiles t_openFiles;

}  // namespace

RecordFile::Result RecordFile::Append(const std::string& fsPath, const HeaderBuilder& header, const std::uint8_t* data,
                                      std::size_t length) {
    const std::shared_ptr<std::mutex> lock = LockFor(fsPath);
    std::lock_guard guard(*lock);
    off_t size = 0;
    const int fd = t_openFiles.Get(fsPath, size);
    if (fd < 0) return Result::OpenFailed;
    std::uint8_t buffer[RecordHeader::kBufferSize] = {};
    const std::size_t headerLength = header(size == 0, buffer);
    iovec parts[2] = {{buffer, headerLength}, {const_cast<std::uint8_t*>(data), length}};
    if (WriteAll(fd, parts, 2)) return Result::Written;
    CutBack(fd, size, fsPath);
    t_openFiles.Drop(fd);
    return Result::WriteFailed;
}
