/*
 * Holds a process through a pidfd, so that a signal sent with pidfd_send_signal reaches that
 * process and never a later holder of its id. Ended checks without blocking and keeps a true
 * result in m_ended. A child is reaped with waitpid; another process is seen through its
 * descriptor. Signal refuses once Ended is true, and a move leaves the source invalid with fd -1
 * and pid 0.
 */
#include "watchdog/ProcessHandle.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// Through the system calls: glibc 2.36's <sys/pidfd.h> declares them without C linkage.
int OpenPidfd(pid_t pid) {
    // pidfd_open takes only positive ids; -1 leaves the handle invalid.
    if (pid <= 0) return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int SendSignal(int pidfd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

}  // namespace

ProcessHandle::~ProcessHandle() { Close(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_pid(std::exchange(other.m_pid, 0)),
      m_child(other.m_child),
      m_ended(other.m_ended) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_pid = std::exchange(other.m_pid, 0);
        m_child = other.m_child;
        m_ended = other.m_ended;
    }
    return *this;
}

ProcessHandle ProcessHandle::Child(pid_t pid) {
    ProcessHandle h;
    h.m_fd = OpenPidfd(pid);
    // On failure m_pid stays 0, so Pid of an invalid handle is 0.
    h.m_pid = h.m_fd >= 0 ? pid : 0;
    h.m_child = true;
    return h;
}

ProcessHandle ProcessHandle::Other(pid_t pid) {
    ProcessHandle h;
    h.m_fd = OpenPidfd(pid);
    h.m_pid = h.m_fd >= 0 ? pid : 0;
    return h;
}

bool ProcessHandle::Ended() {
    if (m_fd < 0 || m_ended) return true;
    if (m_child) {
        // Only we wait for our child, so its id cannot have been reused before this.
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        // waitpid gives 0 while the child runs; ECHILD, meaning no such child is left to wait for,
        // also counts as ended.
        m_ended = r == m_pid || (r < 0 && errno == ECHILD);
        return m_ended;
    }
    pollfd p{m_fd, POLLIN, 0};
    // A pidfd polls readable once its process has ended, and the zero timeout keeps this from
    // blocking.
    m_ended = ::poll(&p, 1, 0) > 0;
    return m_ended;
}

bool ProcessHandle::Signal(int sig) {
    if (Ended()) return false;
    return SendSignal(m_fd, sig) == 0;
}

void ProcessHandle::Close() {
    if (m_fd >= 0) {
        if (m_child) Ended();  // reap an ended child
        ::close(m_fd);
    }
    m_fd = -1;
    m_pid = 0;
    m_ended = false;
}
