#pragma once
// The alarm sound of a preset move: sound.wav of the program folder, played through
// the station's one sound service. A request while the last one is held (3 s from its
// start) is dropped, so alarms from several cameras do not pile up; a sound already
// playing (an event sound too) is never cut off.

#include "platform/Global.h"
#include "platform/WorkerGroup.h"

#include <atomic>
#include <chrono>

class CAction {
public:
    static constexpr std::chrono::milliseconds kHoldTime{3000};

    explicit CAction(std::chrono::milliseconds holdTime = kHoldTime) : m_holdTime(holdTime) {}
    ~CAction() { Stop(); }
    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;

    // Starts the request on a short thread of its own and returns 1 at once.
    int PlaySound();
    // The request's body: 0 when dropped (still held), 1 when the sound was asked for.
    int PlaySoundThread(SocketWaker& waker);

    // Ends the hold of a running request and joins its thread.
    void Stop() { m_workers.StopAll(); }

private:
    std::chrono::milliseconds m_holdTime;
    std::atomic<int> m_playing{0};
    WorkerGroup m_workers;
};

extern Global<CAction> theAction;
