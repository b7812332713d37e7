/*
 * Checks the screen state objects that receive threads draw into and tiles paint from. The global
 * live and playback tables must start with every entry indexed and free. Repaint requests on a
 * screen are merged into one pending mark: the handler hears of it once, and the painter clears it
 * with TakeRepaint. Replacing the handler blocks while a call to it is running. Frames drawn from
 * several threads at once must never leave a picture made of two frames. The last test publishes
 * its own settings and clears them when it ends.
 */
#include "video/screens/ScreenState.h"

#include "app/Settings.h"
#include "video/JpegFixtures.h"
#include "video/screens/Div.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace jpegtest;

TEST(ScreenStateTest, TablesStartFree) {
    ASSERT_EQ(g_ViewSlot.size(), 64u);
    ASSERT_EQ(g_PlayViewSlot.size(), 16u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(g_ViewSlot[i].Index(), i);
        EXPECT_EQ(g_ViewSlot[i].GetKind(), ScreenState::Kind::Live);
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(g_PlayViewSlot[i].Index(), i);
        EXPECT_EQ(g_PlayViewSlot[i].GetKind(), ScreenState::Kind::Playback);
    }
    // The last live entry is checked field by field for the free state: no slot, no picture, a
    // zero image size and no second target.
    const ScreenState& s = g_ViewSlot[63];
    EXPECT_EQ(s.freeMark, ScreenState::kFree);
    EXPECT_EQ(s.playState, ScreenState::kPlayIdle);
    EXPECT_EQ(s.slotIndex, 0);
    EXPECT_EQ(s.liveState, 0);
    EXPECT_EQ(s.Picture(), nullptr);
    EXPECT_EQ(s.ImageSize(), (ScreenSize{0, 0}));
    EXPECT_FALSE(s.SecondTargetOpen());
}

TEST(ScreenStateTest, RepaintsAreCoalescedUntilTaken) {
    ScreenState screen(ScreenState::Kind::Live, 5);
    int calls = 0;
    ScreenState* seen = nullptr;
    screen.SetRepaintHandler([&](ScreenState& s) {
        ++calls;
        seen = &s;
    });
    auto picture = std::make_shared<ScreenPicture>();
    picture->imageWidth = 640;
    picture->imageHeight = 480;
    screen.Show(picture);
    // Show already left a repaint pending, so neither this request nor the second Show reaches the
    // handler again: calls stays at 1.
    screen.RequestRepaint();
    screen.Show(picture);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &screen);
    EXPECT_EQ(screen.ImageSize(), (ScreenSize{640, 480}));

    // TakeRepaint reports the pending mark once and then false. Clear drops the picture, zeroes
    // the image size and raises a fresh request, which is the second call.
    EXPECT_TRUE(screen.TakeRepaint());
    EXPECT_FALSE(screen.TakeRepaint());
    screen.Clear();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(screen.Picture(), nullptr);
    EXPECT_EQ(screen.ImageSize(), (ScreenSize{0, 0}));

    // A request without a subscriber is not lost for the next one, which paints anyway.
    screen.SetRepaintHandler(nullptr);
    screen.SetImageSize(320, 240);
    screen.Show(picture);
    screen.SetRepaintHandler([&](ScreenState&) { ++calls; });
    // The mark left by Clear was never taken, yet the new handler still gets this request, so
    // calls goes from 2 to 3.
    screen.RequestRepaint();
    EXPECT_EQ(calls, 3);
}

// A tile that goes away unsubscribes; once that returns its handler never runs again,
// even when a worker was inside it.
TEST(ScreenStateTest, UnsubscribingWaitsForARunningHandler) {
    ScreenState screen(ScreenState::Kind::Live, 0);
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    std::atomic<int> calls{0};
    screen.SetRepaintHandler([&](ScreenState&) {
        ++calls;
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    std::thread worker([&] { screen.RequestRepaint(); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return inside; });
    }
    std::atomic<bool> unsubscribed{false};
    std::thread ui([&] {
        screen.SetRepaintHandler(nullptr);
        unsubscribed = true;
    });
    // After 50 ms, removing the handler must still be waiting for the worker's call to return.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(unsubscribed);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ui.join();
    worker.join();
    EXPECT_TRUE(unsubscribed);
    // With no handler set, this request runs nothing, so calls stays at 1.
    screen.RequestRepaint();
    EXPECT_EQ(calls, 1);
}

// Receive threads draw into screens, two of them into the same one, while the
// user-interface thread resizes, opens and closes the viewer, and paints whatever it is
// told to. No picture is ever seen half replaced.
TEST(ScreenStateTest, DrawingFromManyThreads) {
    g_Settings.Clear();
    g_Settings.EVFLAG = 1;
    PublishSettings();
    const Bytes red = Cjpeg(Solid(160, 120, {255, 0, 0}));
    const Bytes blue = Cjpeg(Solid(160, 120, {0, 0, 255}));
    // The first 300 bytes of the red frame make a truncated JPEG, drawn whenever f % 7 == 3
    // (frames 3, 10, 17, ...).
    const Bytes broken(red.begin(), red.begin() + 300);
    constexpr int kScreens = 3;
    constexpr int kFrames = 40;
    ScreenState screens[kScreens] = {{ScreenState::Kind::Live, 0}, {ScreenState::Kind::Live, 1}, {ScreenState::Kind::Playback, 2}};
    std::atomic<int> asked[kScreens] = {};
    for (int i = 0; i < kScreens; ++i) {
        screens[i].SetPictureArea(160, 120);
        screens[i].SetRepaintHandler([&asked, i](ScreenState&) { ++asked[i]; });
    }
    const PresetZones zones{};

    std::atomic<int> running{0};
    auto draw = [&](int screen, int seed) {
        ++running;
        for (int f = 0; f < kFrames; ++f) {
            // Seed 0 gives blue on even frames and red on odd ones, and seed 1 the reverse, so the
            // two workers on screen 0 keep replacing each other's colour.
            const Bytes& frame = f % 7 == 3 ? broken : (f + seed) % 2 ? red : blue;
            CDiv::DrawJpeg(frame.data(), frame.size(), screens[screen], &zones, f % 2 ? -1 : 0, f, 1, 0, 1, f % 2, 0);
            // Every fifth frame also goes through JpegToBmp and BmpToJpeg, so the codecs run
            // alongside the drawing; the results are dropped.
            if (f % 5 == 0) {
                BitmapImage bmp = CDiv::JpegToBmp(frame.data(), frame.size());
                Bytes jpeg;
                if (bmp) CDiv::BmpToJpeg(bmp.Data(), bmp.FileSize(), jpeg);
            }
        }
        --running;
    };
    std::vector<std::thread> workers;
    workers.emplace_back(draw, 0, 0);
    workers.emplace_back(draw, 0, 1);
    workers.emplace_back(draw, 1, 0);
    workers.emplace_back(draw, 2, 1);

    int taken[kScreens] = {};
    auto paint = [&](int i) {
        // Only a pending repaint is painted. Red and blue differ in the red channel, so comparing
        // each pixel's red byte with pixel 0, 0 catches a picture that holds parts of two frames.
        if (!screens[i].TakeRepaint()) return;
        ++taken[i];
        for (const auto& picture : {screens[i].Picture(), screens[i].SecondPicture()}) {
            if (!picture) continue;
            const std::uint32_t first = picture->Pixel(0, 0);
            for (int y = 0; y < picture->height; ++y)
                for (int x = 0; x < picture->width; ++x) ASSERT_EQ(picture->Pixel(x, y) >> 16 & 0xFF, first >> 16 & 0xFF);
        }
    };
    // At least 10 turns, and more while any worker runs. Each turn switches one screen between 160
    // x 120 and 80 x 60, opens screen 0's second target every third turn and closes it two turns
    // later.
    for (int turn = 0; running > 0 || turn < 10; ++turn) {
        for (int i = 0; i < kScreens; ++i) paint(i);
        screens[turn % kScreens].SetPictureArea(turn % 2 ? 160 : 80, turn % 2 ? 120 : 60);
        if (turn % 3 == 0) screens[0].OpenSecondTarget(320, 240);
        if (turn % 3 == 2) screens[0].CloseSecondTarget();
        std::this_thread::yield();
    }
    for (std::thread& t : workers) t.join();
    for (int i = 0; i < kScreens; ++i) {
        paint(i);
        screens[i].SetRepaintHandler(nullptr);
        EXPECT_GE(asked[i], 1);
        // Merging allows at most one handler call per take, plus the one still pending. The image
        // size stays the frames' 160 x 120 whatever picture area was set.
        EXPECT_LE(asked[i], taken[i] + 1) << "screen " << i << ": repaints are not coalesced";
        ASSERT_NE(screens[i].Picture(), nullptr);
        EXPECT_EQ(screens[i].ImageSize(), (ScreenSize{160, 120}));
    }
    g_Settings.Clear();
    PublishSettings();
}
