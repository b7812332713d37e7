#pragma once
// Short worker threads (one per command sent to a camera) that are never left
// running: finished threads are joined when the next one starts, and StopAll()
// wakes the sockets of those still running and joins them.

#include "platform/SocketWaker.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class WorkerGroup {
public:
    // A task gets the group's waker for its sockets and pauses.
    using Task = std::function<void(SocketWaker&)>;

    WorkerGroup() = default;
    ~WorkerGroup() { StopAll(); }
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Runs the task on a thread of its own; false (task not run) once the group has stopped.
    bool Start(Task task);
    // Wakes every running task and joins all threads. The group takes no more tasks.
    void StopAll();
    // Threads started and not yet joined.
    int Count() const;

private:
    struct Worker {
        std::atomic<bool> done{false};
        std::thread thread;
    };
    void ReapLocked();

    mutable std::mutex m_mutex;
    std::list<std::unique_ptr<Worker>> m_workers;
    SocketWaker m_waker;
    bool m_stopped = false;
};
