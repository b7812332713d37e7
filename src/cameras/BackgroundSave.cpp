/*
 * Runs the save callback on one worker thread, using two flags under one mutex: m_pending marks a
 * save that was asked for and m_running marks a save in progress. Request sets pending and starts
 * the thread on first use. Run clears pending before calling the save, so a request made during a
 * save runs it once more.
 */
#include "cameras/BackgroundSave.h"

#include <utility>

BackgroundSave::BackgroundSave(std::function<void()> save) : m_save(std::move(save)) {}

BackgroundSave::~BackgroundSave() {
    {
        std::lock_guard lock(m_mutex);
        // This is set under the lock so that Run sees it. Run still performs a pending save before
        // it returns.
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void BackgroundSave::Request() {
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
}

void BackgroundSave::Finish() { Finish(std::chrono::steady_clock::time_point::max()); }

bool BackgroundSave::Finish(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    const auto finished = [this] { return !m_pending && !m_running; };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        m_changed.wait(lock, finished);
        return true;
    }
    return m_changed.wait_until(lock, deadline, finished);
}

void BackgroundSave::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_ending; });
        if (!m_pending) return;  // ending, nothing asked for
        m_pending = false;
        m_running = true;
        lock.unlock();
        m_save();
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}
