#pragma once
// The playback threads: one per playing screen, started by the playback bar and joined
// when they have stopped. Start, Reap and StopAll are for the user-interface thread.

#include "video/screens/ScreenState.h"

#include <array>
#include <thread>

class IPlayOwner;

class CPlayThreads {
public:
    CPlayThreads() = default;
    ~CPlayThreads() { StopAll(); }
    CPlayThreads(const CPlayThreads&) = delete;
    CPlayThreads& operator=(const CPlayThreads&) = delete;

    // Starts the player of the screen, which the bar has filled (file, size, byte
    // position, play state 0). A player that ended on the screen before is joined first.
    void Start(int screen, IPlayOwner* owner);
    // Joins the screen's thread once its player has ended (the screen is idle).
    void Reap(int screen);
    // Asks every player to stop and joins every thread.
    void StopAll();
    bool Running(int screen) const;

private:
    std::array<std::thread, kPlayScreenCount> m_threads;
};
