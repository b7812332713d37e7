#pragma once
// Lets one thread wake the sockets and pauses of others at once: Wake() shuts down
// every attached socket (a blocked connect, send or receive returns) and ends every
// Sleep(). Once woken, attaching fails until Reset(), so a wake that comes before
// a socket exists is not lost. A socket detaches before it is closed, so a wake
// never reaches a descriptor number that has been reused.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

class SocketWaker {
public:
    SocketWaker();
    ~SocketWaker();
    SocketWaker(const SocketWaker&) = delete;
    SocketWaker& operator=(const SocketWaker&) = delete;

    // False (and nothing attached) when already woken.
    bool Attach(int fd);
    void Detach(int fd);

    void Wake();
    bool Woken() const;
    // Makes the waker usable again; only while nothing is attached.
    void Reset();

    // Sleeps for the given time; false when woken before or during it.
    bool Sleep(std::chrono::milliseconds duration);

    // A descriptor that is readable from the wake until Reset(), for poll(): a connect
    // that has not yet begun when the wake comes cannot be shut down, but can wait on it.
    int WaitFd() const { return m_eventFd; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeup;
    std::vector<int> m_fds;
    bool m_woken = false;
    int m_eventFd = -1;
};
