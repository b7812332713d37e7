/*
 * Lets one thread cancel blocking socket work and sleeps in others. Wake sets the woken flag,
 * makes the eventfd readable for pollers, shuts down each attached descriptor and wakes Sleep
 * callers. Reset clears the flag and drains the eventfd.
 */
#include "platform/SocketWaker.h"

#include <algorithm>
#include <cstdint>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

SocketWaker::SocketWaker() : m_eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SocketWaker::~SocketWaker() {
    if (m_eventFd >= 0) ::close(m_eventFd);
}

bool SocketWaker::Attach(int fd) {
    std::lock_guard lock(m_mutex);
    // Refusing after a wake means a socket attached later cannot miss the shutdown.
    if (m_woken) return false;
    m_fds.push_back(fd);
    return true;
}

void SocketWaker::Detach(int fd) {
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_fds.begin(), m_fds.end(), fd);
    if (it != m_fds.end()) m_fds.erase(it);
}

void SocketWaker::Wake() {
    std::lock_guard lock(m_mutex);
    // Only the first wake writes, so the single read in Reset drains the counter.
    if (!m_woken && m_eventFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_eventFd, &one, sizeof one);
    }
    m_woken = true;
    for (int fd : m_fds) ::shutdown(fd, SHUT_RDWR);
    m_wakeup.notify_all();
}

bool SocketWaker::Woken() const {
    std::lock_guard lock(m_mutex);
    return m_woken;
}

void SocketWaker::Reset() {
    std::lock_guard lock(m_mutex);
    if (m_woken && m_eventFd >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(m_eventFd, &count, sizeof count);
    }
    m_woken = false;
}

bool SocketWaker::Sleep(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    // True when the whole duration passed without a wake; false at once if already woken.
    return !m_wakeup.wait_for(lock, duration, [this] { return m_woken; });
}
