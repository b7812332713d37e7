/*
 * Keeps the event window in use behind a service that is never destroyed, with the default row
 * keeper until another is installed. Callers fetch the current window on each call.
 */
#include "events/EventWindow.h"

#include "platform/InstalledService.h"

namespace {

InstalledService<IEventWindow>& Installed() {
    // Never destroyed: a worker may still ask for it while the process ends.
    static auto* service = new InstalledService<IEventWindow>(std::make_shared<CEventWindowRows>());
    return *service;
}

}  // namespace

bool CEventWindowRows::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

void CEventWindowRows::AddEvent(int kind, int cameraType, const std::string& cameraName, const std::string& text) {
    std::lock_guard lock(m_mutex);
    // At kRowLimit the oldest row is dropped first, so after the 1001st row the first one is gone
    // and 1000 remain.
    if (m_rows.size() >= kRowLimit) m_rows.pop_front();
    m_rows.push_back(EventRow{kind, cameraType, cameraName, text});
}

void CEventWindowRows::SetOpen(bool open) {
    std::lock_guard lock(m_mutex);
    m_open = open;
}

std::vector<EventRow> CEventWindowRows::Rows() const {
    std::lock_guard lock(m_mutex);
    return {m_rows.begin(), m_rows.end()};
}

std::shared_ptr<IEventWindow> EventWindow() { return Installed().Get(); }

void InstallEventWindow(std::shared_ptr<IEventWindow> window) { Installed().Install(std::move(window)); }

void AddEventRowIfOpen(int kind, int cameraType, const std::string& cameraName, const std::string& text) {
    // The pointer is held across both calls, so a window replaced meanwhile stays alive. The open
    // check and the add are still two calls, so the flag can change between them.
    const std::shared_ptr<IEventWindow> window = EventWindow();
    if (window->IsOpen()) window->AddEvent(kind, cameraType, cameraName, text);
}
