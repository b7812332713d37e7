/*
 * Test doubles that record each call under their own mutex and let a test wait on a condition
 * variable for rows or for a held popup. FakePopupService can block ShowPopupMessage until
 * Release. RecordingSoundService wraps another sound service and records its results. EventDoubles
 * installs three shared fakes while it lives and uninstalls them in reverse order.
 */
#include "support/EventDoubles.h"

#include "app/LogFile.h"
#include "platform/Clock.h"
#include "support/TestEnvironment.h"

bool FakeEventWindow::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

void FakeEventWindow::AddEvent(int kind, int cameraType, const std::string& cameraName, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_rows.push_back(EventRow{kind, cameraType, cameraName, text});
    m_changed.notify_all();
}

void FakeEventWindow::SetOpen(bool open) {
    std::lock_guard lock(m_mutex);
    m_open = open;
}

std::vector<EventRow> FakeEventWindow::Rows() const {
    std::lock_guard lock(m_mutex);
    return m_rows;
}

bool FakeEventWindow::WaitRows(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // The predicate is checked before any wait, so a count already reached returns true at once,
    // and a count of 0 is always true.
    return m_changed.wait_for(lock, timeout, [&] { return m_rows.size() >= count; });
}

void FakePopupService::Hold() {
    std::lock_guard lock(m_mutex);
    m_hold = true;
}

void FakePopupService::Release() {
    std::lock_guard lock(m_mutex);
    m_hold = false;
    m_changed.notify_all();
}

bool FakePopupService::WaitHeld(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // m_waiting is above zero only while a ShowPopupMessage call sits between its increment and
    // its decrement.
    return m_changed.wait_for(lock, timeout, [&] { return m_waiting > 0; });
}

void FakePopupService::ShowPopupMessage(const std::string& text) {
    std::unique_lock lock(m_mutex);
    // The text is recorded before the wait, so Texts() shows it while the call is held.
    m_texts.push_back(text);
    ++m_waiting;
    m_changed.notify_all();
    // The wait releases the mutex so that Release can take it; without a hold it returns at once.
    m_changed.wait(lock, [&] { return !m_hold; });
    --m_waiting;
}

std::vector<std::string> FakePopupService::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
}

bool FakeSoundService::PlayFile(const std::string& path) {
    std::lock_guard lock(m_mutex);
    // A refused request is recorded too, with played false.
    m_requests.push_back(Request{false, path, !m_busy});
    return !m_busy;
}

bool FakeSoundService::Beep() {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(Request{true, {}, !m_busy});
    return !m_busy;
}

bool FakeSoundService::Playing() const {
    std::lock_guard lock(m_mutex);
    return m_busy;
}

void FakeSoundService::SetBusy(bool busy) {
    std::lock_guard lock(m_mutex);
    m_busy = busy;
}

std::vector<FakeSoundService::Request> FakeSoundService::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool RecordingSoundService::PlayFile(const std::string& path) {
    // The inner service runs outside this mutex, so a slow inner call does not block Requests().
    const bool played = m_inner->PlayFile(path);
    std::lock_guard lock(m_mutex);
    m_requests.push_back({false, path, played});
    return played;
}

bool RecordingSoundService::Beep() {
    const bool played = m_inner->Beep();
    std::lock_guard lock(m_mutex);
    m_requests.push_back({true, {}, played});
    return played;
}

std::vector<FakeSoundService::Request> RecordingSoundService::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

EventDoubles::EventDoubles() {
    InstallEventWindow(window);
    InstallPopupService(popups);
    InstallSoundService(sound);
}

EventDoubles::~EventDoubles() {
    // Releasing first ends any popup call still blocked, before the services are uninstalled.
    popups->Release();
    InstallSoundService(nullptr);
    InstallPopupService(nullptr);
    InstallEventWindow(nullptr);
}

std::string EventLogText() { return testenv::ReadFile(theEventLog->FilePath(Clock::Current().LocalNow())); }

int CountEventLog(const std::string& text) {
    const std::string log = EventLogText();
    int n = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" in "aaa" counts 2, and an empty
    // text counts log.size() + 1.
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}
