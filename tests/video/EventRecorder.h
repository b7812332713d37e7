/*
 * Records every camera event while a test runs. Constructing it installs it as the CameraEvents
 * target, and destroying it installs null, so only one should live at a time. Execute copies each
 * call's arguments into a RecordedEvent under the mutex. Events and Kinds hand back copies, so a
 * test can read them while other threads keep raising events.
 */
#pragma once
// Takes the place of the event-action executor in tests: keeps every event raised.

#include "video/slots/CameraEvents.h"

#include <mutex>
#include <string>
#include <vector>

struct RecordedEvent {
    int kind = -1;
    int notifyFlag = 0;
    int cameraType = 0;
    // cameraText holds the call's cameraText argument, address holds its addressText.
    std::string name, address, cameraText;
    // The picture's raw bytes, or empty when none was passed.
    std::string picture;
};

class EventRecorder final : public ICameraEvents {
public:
    EventRecorder() { CameraEvents::Install(this); }
    ~EventRecorder() override { CameraEvents::Install(nullptr); }

    int Execute(int kind, int notifyFlag, int cameraType, std::string cameraName, std::string addressText,
                std::string cameraText, const std::uint8_t* picture, int length) override {
        std::lock_guard lock(m_mutex);
        // The picture is copied into the record so that it does not depend on the caller's buffer;
        // a null picture is stored as an empty string.
        m_events.push_back({kind, notifyFlag, cameraType, std::move(cameraName), std::move(addressText),
                            std::move(cameraText),
                            picture ? std::string(reinterpret_cast<const char*>(picture), static_cast<std::size_t>(length))
                                    : std::string()});
        // Always reports success to the caller.
        return 0;
    }

    std::vector<RecordedEvent> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<int> Kinds() const {
        std::lock_guard lock(m_mutex);
        std::vector<int> kinds;
        for (const auto& e : m_events) kinds.push_back(e.kind);
        return kinds;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
};
