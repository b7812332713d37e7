#include "watchdog/StationProcess.h"

#include "platform/SingleInstance.h"
#include "platform/Spawn.h"

#include <cerrno>

StationProcess::StationProcess(std::string program, std::string lockName)
    : m_program(std::move(program)), m_lockName(std::move(lockName)) {}

bool StationProcess::Start() {
    m_target = nullptr;
    ReapEnded();
    const pid_t pid = Spawn::Start(m_program, {m_program});
    if (pid < 0) {
        m_startError = errno;
        return false;
    }
    // A killed copy may still be ending (a wait in the kernel): it is waited for later.
    if (!m_child.Ended()) m_earlier.push_back(std::move(m_child));
    m_child = ProcessHandle::Child(pid);
    m_startError = 0;
    return true;
}

bool StationProcess::ChildRunning() {
    ReapEnded();
    return m_child.Valid() && !m_child.Ended();
}

void StationProcess::ReapEnded() {
    std::erase_if(m_earlier, [](ProcessHandle& h) { return h.Ended(); });  // Ended() reaps it
}

bool StationProcess::ChildReady() {
    return ChildRunning() && SingleInstanceLock::Holder(m_lockName) == m_child.Pid();
}

bool StationProcess::OtherRunning() {
    const pid_t holder = SingleInstanceLock::Holder(m_lockName);
    return holder > 0 && !(ChildRunning() && holder == m_child.Pid());
}

bool StationProcess::TakeTarget() {
    m_target = nullptr;
    if (ChildRunning()) {
        m_target = &m_child;
        return true;
    }
    const pid_t holder = SingleInstanceLock::Holder(m_lockName);
    if (holder <= 0) return false;
    ProcessHandle other = ProcessHandle::Other(holder);
    // Opened first, checked after: the process behind the descriptor is the one that
    // holds the lock, not another that took over its id meanwhile.
    if (!other.Valid() || other.Ended() || SingleInstanceLock::Holder(m_lockName) != holder) return false;
    m_other = std::move(other);
    m_target = &m_other;
    return true;
}

bool StationProcess::SignalTarget(int sig) { return m_target && m_target->Signal(sig); }

bool StationProcess::TargetEnded() { return !m_target || m_target->Ended(); }

void StationProcess::DropTarget() {
    if (m_target == &m_other) m_other.Close();
    m_target = nullptr;
}
