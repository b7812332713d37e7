#pragma once
// One running instance per user: an exclusive lock on a file in the user's runtime
// folder ($XDG_RUNTIME_DIR, else /tmp/kavorn-<uid>), held until the process ends.

#include <string>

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

private:
    int m_fd = -1;
};
