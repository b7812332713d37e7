/*
 * Appends one record, a header followed by its data, to a file; appenders of the same path in this
 * process take turns through one mutex per path. LockFor hands out that mutex, Locked opens the
 * file for appending and holds the mutex until Close, and Append asks the header builder whether
 * the file is still empty before writing both parts in one gathered write.
 */
#include "video/RecordFile.h"

#include "video/RecordHeader.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

std::atomic<std::uint32_t> g_dwSaveErrorLogged{0};

namespace {

std::mutex g_locksMutex;
std::map<std::string, std::weak_ptr<std::mutex>> g_locks;

// Retries after EINTR and after short writes. For example, with parts of 10 and 20 bytes and a
// return of 15, the first part is dropped and the second is advanced past its first 5 bytes. A
// return of 0 counts as failure.
bool WriteAll(int fd, iovec* parts, int count) {
    while (count > 0) {
        const ssize_t n = ::writev(fd, parts, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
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

}  // namespace

std::shared_ptr<std::mutex> RecordFile::LockFor(const std::string& fsPath) {
    std::lock_guard guard(g_locksMutex);
    // The map holds only weak references, so a path's mutex lives only while some Locked holds it.
    // The key is the path string exactly as passed. Once the map has more than 256 entries, the
    // expired ones are removed.
    std::weak_ptr<std::mutex>& entry = g_locks[fsPath];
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
    if (fd < 0) return false;
    m_lock = LockFor(fsPath);
    // The mutex is taken only after a successful open, so a failed open leaves no lock held. This
    // call blocks while another Locked on the same path is open.
    m_lock->lock();
    m_fd = fd;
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
    // The size before writing is what a failed write is cut back to. Only a regular file is
    // truncated.
    const bool regular = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    iovec parts[2] = {{const_cast<std::uint8_t*>(header), headerLength}, {const_cast<std::uint8_t*>(data), length}};
    if (WriteAll(m_fd, parts, 2)) return true;
    // Cut the partial frame off again; should that fail too, the reader still finds
    // every whole picture before it.
    if (regular && ::ftruncate(m_fd, st.st_size) != 0) return false;
    return false;
}

void RecordFile::Locked::Close() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    m_lock->unlock();
    m_lock.reset();
}

RecordFile::Result RecordFile::Append(const std::string& fsPath, const HeaderBuilder& header, const std::uint8_t* data,
                                      std::size_t length) {
    Locked file;
    if (!file.Open(fsPath)) return Result::OpenFailed;
    std::uint8_t buffer[RecordHeader::kBufferSize] = {};
    // The mutex is held from the emptiness check through the write, so two appenders in this
    // process cannot both find the file empty. The builder fills the zeroed buffer and returns how
    // many bytes it used.
    const std::size_t headerLength = header(file.Empty(), buffer);
    return file.Write(buffer, headerLength, data, length) ? Result::Written : Result::WriteFailed;
}
