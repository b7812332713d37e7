#include "cameras/BackgroundSave.h"

#include <utility>

BackgroundSave::BackgroundSave(std::function<void()> save) : m_save(std::move(save)) {}

BackgroundSave::~BackgroundSave() {
    {
        std::lock_guard lock(m_mutex);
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

void BackgroundSave::Finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_running; });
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
