/*
 * Runs real playback threads through CPlayThreads on three of the global g_PlayViewSlot screens at
 * once, all playing one small recording written to a temp folder. It checks that Start gives a
 * screen a running thread, that Reap joins only a thread whose screen has gone idle, and that
 * StopAll and the destructor leave the screens idle. It also checks that no user notice is raised
 * on the way. Settings and slots are reset before and after because other tests share these
 * globals.
 */
#include "video/playback/PlayThreads.h"

#include "app/Settings.h"
#include "app/UserNotices.h"
#include "support/TestEnvironment.h"
#include "video/MjpFixture.h"
#include "video/playback/MjpPlayer.h"
#include "video/playback/PlayControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

using testenv::WaitFor;

// Prepares a slot for Start: the path, the size read from disk, position 0 and the starting state.
void Fill(ScreenState& s, const std::string& path) {
    s.SetFilePath(path);
    s.fileSize = CMjpPlayer::GetFileSize(path);
    s.bytePosition = 0;
    s.playState = PlayControl::kStarting;
}

}  // namespace

TEST(PlayThreads, OneThreadPerScreenStoppedAndJoined) {
    g_Settings.Clear();
    g_Settings.PJPGSIZE = 640;
    g_Settings.PSPEED = 1;  // a frame a second: still playing when stopped
    PublishSettings();
    for (ScreenState& s : g_PlayViewSlot) s.Reset();
    const std::string dir = testenv::MakeTempDir("threads");
    mjptest::Recording rec;
    // 30 pictures of 32 by 24, each a different shade, with times 0 to 29.
    for (int i = 0; i < 30; ++i) rec.Add(mjptest::Picture(32, 24, i * 8), static_cast<std::uint32_t>(i));
    const std::string path = rec.Write(dir);

    {
        CPlayThreads threads;
        // Screens 0, 5 and 15 are spread over the slots so threads are shown to be kept per screen
        // index; screen 1 is never started.
        for (int screen : {0, 5, 15}) {
            g_PlayViewSlot[static_cast<std::size_t>(screen)].SetPictureArea(64, 48);
            Fill(g_PlayViewSlot[static_cast<std::size_t>(screen)], path);
            threads.Start(screen, nullptr);
            EXPECT_TRUE(threads.Running(screen));
        }
        EXPECT_FALSE(threads.Running(1));
        // Waits until screen 5 has shown a frame, so the stop below reaches a thread that is
        // really playing.
        ASSERT_TRUE(WaitFor([] { return g_PlayViewSlot[5].bytePosition.load() > 0; }));

        // One stops by itself; it is joined, and the screen can play again.
        PlayControl::Request(g_PlayViewSlot[5], PlayControl::kStop);
        ASSERT_TRUE(WaitFor([] { return g_PlayViewSlot[5].playState.load() == PlayControl::kIdle; }));
        // The wait above makes sure the thread has set the screen idle before Reap is asked to
        // join it.
        threads.Reap(5);
        EXPECT_FALSE(threads.Running(5));
        threads.Reap(0);  // still playing: not joined
        EXPECT_TRUE(threads.Running(0));
        Fill(g_PlayViewSlot[5], path);
        // The same index starts afresh after its thread was reaped.
        threads.Start(5, nullptr);

        threads.StopAll();
        for (int screen : {0, 5, 15}) {
            EXPECT_FALSE(threads.Running(screen));
            EXPECT_EQ(g_PlayViewSlot[static_cast<std::size_t>(screen)].playState.load(), PlayControl::kIdle);
        }
        Fill(g_PlayViewSlot[15], path);
        threads.Start(15, nullptr);
    }  // the destructor stops and joins the last one
    EXPECT_EQ(g_PlayViewSlot[15].playState.load(), PlayControl::kIdle);
    // None of the starts and stops may have queued a user notice.
    EXPECT_TRUE(DefaultUserNotices().TakeMessages().empty());
    for (ScreenState& s : g_PlayViewSlot) s.Reset();
    g_Settings.Clear();
    PublishSettings();
}
