#pragma once
// Test doubles of the services the event actions reach: the event window, the popup
// service and the sound service. EventDoubles installs all three while it lives.

#include "events/EventWindow.h"
#include "events/PopupService.h"
#include "platform/SoundService.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeEventWindow final : public IEventWindow {
public:
    bool IsOpen() const override;
    void AddEvent(int kind, int cameraType, const std::string& cameraName, const std::string& text) override;

    void SetOpen(bool open);
    std::vector<EventRow> Rows() const;
    bool WaitRows(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open = true;
    std::vector<EventRow> m_rows;
};

class FakePopupService final : public IPopupService {
public:
    // While held, ShowPopupMessage waits (inside the executor's lock) until Release().
    void Hold();
    void Release();
    // Waits until a popup call is waiting on the hold.
    bool WaitHeld(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    void ShowPopupMessage(const std::string& text) override;
    void ClearPopupMessages() override {}
    std::vector<std::string> Texts() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_hold = false;
    int m_waiting = 0;
    std::vector<std::string> m_texts;
};

// Records the requests; refuses them while set busy.
class FakeSoundService final : public ISoundService {
public:
    struct Request {
        bool beep = false;
        std::string path;
        bool played = false;
    };

    bool PlayFile(const std::string& path) override;
    bool Beep() override;
    bool Playing() const override;

    void SetBusy(bool busy);
    std::vector<Request> Requests() const;

private:
    mutable std::mutex m_mutex;
    bool m_busy = false;
    std::vector<Request> m_requests;
};

// Forwards to another service and records what each request gave.
class RecordingSoundService final : public ISoundService {
public:
    explicit RecordingSoundService(std::shared_ptr<ISoundService> inner) : m_inner(std::move(inner)) {}

    bool PlayFile(const std::string& path) override;
    bool Beep() override;
    bool Playing() const override { return m_inner->Playing(); }
    std::vector<FakeSoundService::Request> Requests() const;

private:
    std::shared_ptr<ISoundService> m_inner;
    mutable std::mutex m_mutex;
    std::vector<FakeSoundService::Request> m_requests;
};

struct EventDoubles {
    EventDoubles();
    ~EventDoubles();
    EventDoubles(const EventDoubles&) = delete;
    EventDoubles& operator=(const EventDoubles&) = delete;

    std::shared_ptr<FakeEventWindow> window = std::make_shared<FakeEventWindow>();
    std::shared_ptr<FakePopupService> popups = std::make_shared<FakePopupService>();
    std::shared_ptr<FakeSoundService> sound = std::make_shared<FakeSoundService>();
};

// This month's event log as text.
std::string EventLogText();
// How many times text occurs in it.
int CountEventLog(const std::string& text);
