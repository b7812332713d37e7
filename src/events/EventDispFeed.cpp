/*
 * Holds rows added from any thread under one mutex until the window's thread takes them. The wake
 * function is called only for the first row after each take or each SetWake.
 */
#include "events/EventDispFeed.h"

#include "platform/Clock.h"
#include "platform/StringFormat.h"

bool CEventDispFeed::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

void CEventDispFeed::SetOpen(bool open) {
    std::lock_guard lock(m_mutex);
    m_open = open;
}

void CEventDispFeed::AddEvent(int kind, int cameraType, const std::string& cameraName, const std::string& text) {
    // The clock is read before the lock is taken, so the stamp is the moment of the call, not the
    // moment of the push.
    const LocalTime t = Clock::Current().LocalNow();
    Row row{kind, cameraType, StrFormat("%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second),
            cameraName, text};
    std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(row));
    // m_woken stays set until TakeRows or SetWake clears it, so a burst of ten rows makes one wake
    // call.
    if (!m_woken && m_wake) {
        m_woken = true;
        m_wake();  // under the lock: once SetWake has replaced it, the old one is never called
    }
}

std::vector<CEventDispFeed::Row> CEventDispFeed::TakeRows() {
    std::lock_guard lock(m_mutex);
    m_woken = false;
    std::vector<Row> rows;
    rows.swap(m_pending);
    return rows;
}

void CEventDispFeed::SetWake(std::function<void()> wake) {
    std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
    m_woken = false;
}
