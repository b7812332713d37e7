#pragma once
// The alarm sound of a preset move: the program folder's sound.wav, played through the
// station's sound service. A request is dropped while the last one is held (3 seconds
// from its start), so alarms of several cameras do not pile up; a sound that is
// already playing, an event's sound too, is not cut off.

#include "platform/Clock.h"
#include "platform/Global.h"

#include <atomic>
#include <chrono>
#include <cstdint>

class SoundService;

class CAction {
public:
    static constexpr std::chrono::milliseconds kHold{3000};

    // sound: the service to play on; the station's theSound when null.
    explicit CAction(SoundService* sound = nullptr) : m_sound(sound) {}

    // Plays the alarm sound without waiting for it; 1.
    int PlaySound();
    // The request itself: 0 dropped (the last one is still held), 1 played or, when the
    // file is missing or another sound is playing, held without a sound.
    int PlaySoundThread();

    // 1 from the start of a request until 3 seconds later.
    int Playing() const;

private:
    SoundService* Sound() const;

    SoundService* m_sound;
    std::atomic<std::int64_t> m_heldUntil{0};  // steady clock, nanoseconds since its epoch
};

extern Global<CAction> theAction;
