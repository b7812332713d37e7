/*
 * Keeps one std::thread per play screen, each running PlayThreadProc on that screen's
 * g_PlayViewSlot entry. Reap joins a thread only once its screen is idle, so the user-interface
 * thread does not wait on a running player. StopAll first asks every player to stop and then joins
 * them all.
 */
#include "video/playback/PlayThreads.h"

#include "video/playback/MjpPlayer.h"
#include "video/playback/PlayControl.h"

namespace {
// Valid indices run from 0 to kPlayScreenCount - 1.
bool IsScreen(int screen) { return screen >= 0 && screen < kPlayScreenCount; }
}  // namespace

void CPlayThreads::Start(int screen, IPlayOwner* owner) {
    if (!IsScreen(screen)) return;
    std::thread& thread = m_threads[static_cast<std::size_t>(screen)];
    // Assigning to a joinable std::thread ends the program, so the old thread is joined first,
    // waiting if it has not finished.
    if (thread.joinable()) thread.join();
    // The lambda captures the index and the owner, and the slot is looked up on the new thread.
    thread = std::thread([screen, owner] { PlayThreadProc(g_PlayViewSlot[static_cast<std::size_t>(screen)], owner); });
}

void CPlayThreads::Reap(int screen) {
    if (!IsScreen(screen)) return;
    std::thread& thread = m_threads[static_cast<std::size_t>(screen)];
    // The player sets idle before its last repaint and report, so this join may wait briefly for
    // those.
    if (thread.joinable() && g_PlayViewSlot[static_cast<std::size_t>(screen)].playState.load() == PlayControl::kIdle) thread.join();
}

void CPlayThreads::StopAll() {
    // Request writes nothing to an idle screen; its thread is already ending on its own.
    for (int i = 0; i < kPlayScreenCount; ++i)
        if (m_threads[static_cast<std::size_t>(i)].joinable()) PlayControl::Request(g_PlayViewSlot[static_cast<std::size_t>(i)], PlayControl::kStop);
    // Joining in a second pass lets all players stop at the same time.
    for (std::thread& thread : m_threads)
        if (thread.joinable()) thread.join();
}

// True also for a thread whose player has ended but which has not been reaped yet.
bool CPlayThreads::Running(int screen) const {
    return IsScreen(screen) && m_threads[static_cast<std::size_t>(screen)].joinable();
}
