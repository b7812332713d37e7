#pragma once
// One running instance per user: an exclusive lock on a file in the user's runtime
// folder ($XDG_RUNTIME_DIR, else /tmp/kavorn-<uid>), held until the process ends.
// The lock is an open-file-description lock (another process can see it without
// taking it) and the file holds the holder's process id.

#include <string>
#include <sys/types.h>

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };
    Result Acquire(const std::string& name);

    // The user-only folder for locks and activation sockets; empty when none is usable.
    static std::string RuntimeDir();
    // File-system path of a runtime object named name.
    static std::string RuntimePath(const std::string& name);

    // The process id that the lock of name records while it is held; 0 when nobody
    // holds it or the holder has not yet written its id.
    static pid_t Holder(const std::string& name);

private:
    int m_fd = -1;
};
