#pragma once
// The main program as the watchdog sees it: the copy it started last (its child) and
// the copy that holds the station's single-instance lock, which may be one that was
// started by other means. The copy to stop is the running child, else the lock's
// holder, opened by its process descriptor and checked to hold the lock still. A child
// that has not ended when the next one is started is kept until it has ended and has
// been waited for.

#include "watchdog/ProcessHandle.h"

#include <string>
#include <sys/types.h>
#include <vector>

class IStation {
public:
    virtual ~IStation() = default;
    // Starts a new copy; false when it cannot be created.
    virtual bool Start() = 0;
    // The copy started last still runs.
    virtual bool ChildRunning() = 0;
    // The copy started last holds the station's lock: it has come up.
    virtual bool ChildReady() = 0;
    // A copy that this watchdog did not start holds the lock.
    virtual bool OtherRunning() = 0;
    // Chooses the copy to stop; false when none runs.
    virtual bool TakeTarget() = 0;
    virtual bool SignalTarget(int sig) = 0;
    virtual bool TargetEnded() = 0;
    virtual void DropTarget() = 0;
    // Waits for earlier copies that were still running when a new one was started and
    // have ended since; never blocks.
    virtual void ReapEnded() {}
};

class StationProcess final : public IStation {
public:
    // program: absolute path of the main program; lockName: its single-instance name.
    StationProcess(std::string program, std::string lockName);

    bool Start() override;
    bool ChildRunning() override;
    bool ChildReady() override;
    bool OtherRunning() override;
    bool TakeTarget() override;
    bool SignalTarget(int sig) override;
    bool TargetEnded() override;
    void DropTarget() override;
    void ReapEnded() override;

    const std::string& Program() const { return m_program; }
    pid_t ChildPid() const { return m_child.Pid(); }
    int StartError() const { return m_startError; }

private:
    std::string m_program;
    std::string m_lockName;
    ProcessHandle m_child;
    std::vector<ProcessHandle> m_earlier;  // copies replaced by a new start before they ended
    ProcessHandle m_other;       // the lock's holder, while it is the target
    ProcessHandle* m_target = nullptr;
    int m_startError = 0;
};
