#pragma once
// A mutex whose lock can give up after a time, built on a mutex and a condition
// variable (std::timed_mutex's timed wait is invisible to ThreadSanitizer). Meets the
// TimedLockable requirements, so std::unique_lock works with it.

#include <chrono>
#include <condition_variable>
#include <mutex>

class TimedMutex {
public:
    TimedMutex() = default;
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    void lock() {
        std::unique_lock guard(m_mutex);
        m_free.wait(guard, [this] { return !m_held; });
        m_held = true;
    }

    bool try_lock() {
        std::lock_guard guard(m_mutex);
        if (m_held) return false;
        m_held = true;
        return true;
    }

    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout) {
        std::unique_lock guard(m_mutex);
        if (!m_free.wait_for(guard, timeout, [this] { return !m_held; })) return false;
        m_held = true;
        return true;
    }

    void unlock() {
        {
            std::lock_guard guard(m_mutex);
            m_held = false;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_held = false;
};
