/*
 * Collects uploaded bytes in memory until they would pass the memory limit, then moves them to an
 * unnamed temporary file and appends there. View gives all the bytes as one span, from the vector
 * or from a read-only mapping of the file. A failed write marks the spool failed for good: later
 * Appends return false and View is empty. Append drops the mapping, so a span from View holds only
 * until the next Append.
 */
#include "servers/UploadSpool.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        // Interrupted writes are retried, and partial writes advance through the data.
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes also fails, so the loop cannot spin.
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// An unnamed file in folder: O_TMPFILE, or a named one removed at once.
int TemporaryFile(const std::string& folder) {
    const std::string dir = folder.empty() ? "/tmp" : folder;
    // O_TMPFILE gives a file with no name; where it is refused, the mkostemp file is unlinked at
    // once, leaving only the descriptor.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = dir + "/.kavorn-upload-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

}  // namespace

UploadSpool::UploadSpool(std::size_t memoryLimit, std::string folder) : m_limit(memoryLimit), m_folder(std::move(folder)) {}

UploadSpool::~UploadSpool() {
    Unmap();
    if (m_fd >= 0) ::close(m_fd);
}

void UploadSpool::Unmap() {
    if (m_map) ::munmap(m_map, m_mapped);
    m_map = nullptr;
    m_mapped = 0;
}

bool UploadSpool::MoveToFile() {
    m_fd = TemporaryFile(m_folder);
    if (m_fd < 0 || !WriteAll(m_fd, m_memory.data(), m_memory.size())) return false;
    // Swapping with an empty vector releases its capacity.
    std::vector<std::uint8_t>().swap(m_memory);
    return true;
}

bool UploadSpool::Append(const std::uint8_t* data, std::size_t length) {
    if (m_failed) return false;
    Unmap();
    // With a limit of 1024 and 1000 bytes held, 100 more make 1100, so the bytes move to the file;
    // exactly 1024 stays in memory.
    if (m_fd < 0 && m_memory.size() + length > m_limit && !MoveToFile()) m_failed = true;
    if (!m_failed && m_fd >= 0 && !WriteAll(m_fd, data, length)) m_failed = true;
    if (m_failed) return false;
    if (m_fd < 0) m_memory.insert(m_memory.end(), data, data + length);
    m_size += length;
    return true;
}

std::span<const std::uint8_t> UploadSpool::View() {
    if (m_failed || m_size == 0) return {};
    if (m_fd < 0) return {m_memory.data(), m_memory.size()};
    if (!m_map) {
        // The mapping covers m_size at the time of this call; Append unmaps, so the next View maps
        // the new size.
        void* map = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (map == MAP_FAILED) return {};
        m_map = map;
        m_mapped = m_size;
    }
    return {static_cast<const std::uint8_t*>(m_map), m_mapped};
}
