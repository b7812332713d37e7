#pragma once
// A replaceable program-wide service: the implementation installed last, or a
// fallback. Callers hold the returned pointer for the length of one call, so an
// implementation may be replaced or removed at any time from any thread.

#include <memory>
#include <mutex>
#include <utility>

template <class Interface>
class InstalledService {
public:
    explicit InstalledService(std::shared_ptr<Interface> fallback) : m_fallback(std::move(fallback)) {}

    std::shared_ptr<Interface> Get() const {
        std::lock_guard lock(m_mutex);
        return m_installed ? m_installed : m_fallback;
    }

    // nullptr puts the fallback back.
    void Install(std::shared_ptr<Interface> service) {
        std::shared_ptr<Interface> previous;  // released outside the lock: its destructor may join a thread
        {
            std::lock_guard lock(m_mutex);
            previous = std::exchange(m_installed, std::move(service));
        }
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<Interface> m_installed;
    std::shared_ptr<Interface> m_fallback;
};
