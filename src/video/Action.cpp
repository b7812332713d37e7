/*
 * Plays the alarm sound at most once per kHold window. An atomic deadline lets callers on several
 * threads race: only the one whose compare-exchange succeeds plays.
 */
#include "video/Action.h"

#include "platform/ProgramDir.h"
#include "platform/SoundService.h"

Global<CAction> theAction("theAction");

namespace {

std::int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::Current().SteadyNow().time_since_epoch()).count();
}

}  // namespace

// The injected service when one was given, otherwise the global one.
SoundService* CAction::Sound() const { return m_sound ? m_sound : theSound.Get(); }

int CAction::PlaySound() {
    PlaySoundThread();
    return 1;
}

int CAction::PlaySoundThread() {
    const std::int64_t now = SteadyNanos();
    std::int64_t held = m_heldUntil.load(std::memory_order_acquire);
    // A failed compare_exchange_weak reloads held. A request at 10 s stores 13 s; one at 12 s sees
    // 13 s and returns 0; one at 13 s passes.
    do {
        if (now < held) return 0;
    } while (!m_heldUntil.compare_exchange_weak(held, now + std::chrono::nanoseconds(kHold).count(),
                                                std::memory_order_acq_rel));
    if (SoundService* sound = Sound()) sound->Play(ProgramDir::FsJoin("sound.wav"));
    return 1;
}

int CAction::Playing() const { return SteadyNanos() < m_heldUntil.load(std::memory_order_acquire) ? 1 : 0; }
