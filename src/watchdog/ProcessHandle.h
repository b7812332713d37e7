#pragma once
// One process held by a process file descriptor, so that a signal always reaches the
// process it was opened for and never another that later got its id. A child of ours
// is waited for (reaped) once it has ended; another process is only watched.

#include <sys/types.h>

class ProcessHandle {
public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // A child just started by this process; invalid when it cannot be opened.
    static ProcessHandle Child(pid_t pid);
    // Another process, by its id; invalid when it is gone or cannot be opened.
    static ProcessHandle Other(pid_t pid);

    bool Valid() const { return m_fd >= 0; }
    pid_t Pid() const { return m_pid; }
    // Whether the process has ended (a child is reaped then); never blocks.
    bool Ended();
    // Sends sig; false once the process has ended.
    bool Signal(int sig);
    void Close();

private:
    int m_fd = -1;
    pid_t m_pid = 0;
    bool m_child = false;
    bool m_ended = false;
};
