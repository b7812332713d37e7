/*
 * Keeps each started worker as a heap-allocated Worker in m_workers, guarded by m_mutex. A
 * worker's thread sets done after its task returns, and ReapLocked joins the threads marked done.
 * StopAll closes the group, wakes the tasks and joins the rest.
 */
#include "platform/WorkerGroup.h"

bool WorkerGroup::Start(Task task) {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return false;
    // Finished threads are joined here, so m_workers only holds threads that are running or have
    // finished since the last start.
    ReapLocked();
    auto worker = std::make_unique<Worker>();
    // The Worker is heap-allocated, so w stays valid for the thread while the list changes.
    Worker* w = worker.get();
    w->thread = std::thread([this, w, task = std::move(task)] {
        task(m_waker);
        // The release store pairs with the acquire load in ReapLocked. After that, join only waits
        // for the thread's last steps.
        w->done.store(true, std::memory_order_release);
    });
    m_workers.push_back(std::move(worker));
    return true;
}

void WorkerGroup::ReapLocked() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if ((*it)->done.load(std::memory_order_acquire)) {
            (*it)->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void WorkerGroup::StopAll() {
    std::list<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        // Workers are taken out under the lock and joined outside it, so a task that calls Count
        // during the join does not deadlock. A Start made from a task is refused because m_stopped
        // is already set.
        workers.swap(m_workers);
    }
    m_waker.Wake();
    for (auto& w : workers) w->thread.join();
}

int WorkerGroup::Count() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_workers.size());
}
