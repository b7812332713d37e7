/*
 * Plays sound.wav on a worker of m_workers and keeps m_playing set for the hold time, so
 * overlapping requests return 0.
 */
#include "video/motion/Action.h"

#include "platform/ProgramDir.h"
#include "platform/SoundService.h"

Global<CAction> theAction("theAction");

int CAction::PlaySound() {
    m_workers.Start([this](SocketWaker& waker) { PlaySoundThread(waker); });
    return 1;
}

int CAction::PlaySoundThread(SocketWaker& waker) {
    if (m_playing.exchange(1) == 1) return 0;
    SoundService()->PlayFile(ProgramDir::FsJoin("sound.wav"));
    waker.Sleep(m_holdTime);
    m_playing.store(0);
    return 1;
}
