/*
 * Checks that CAction plays its alarm sound at most once per 3-second hold, against a SoundService
 * that plays through a GStreamer fakesink. The hold is timed with FakeClock, so tests move time
 * forward with Advance instead of sleeping. The tests cover four cases: a repeat request inside
 * the hold, a missing sound file, another sound already playing, and eight threads asking at once.
 * Each test writes a 50 ms silent wave before it runs and removes it afterwards.
 */
#include "video/Action.h"

#include "platform/ProgramDir.h"
#include "platform/SoundService.h"
#include "support/TestEnvironment.h"
#include "support/WaveFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct AlarmSound : ::testing::Test {
    FakeClock clock;
    SoundService sound{SoundService::LogLine{}, "fakesink sync=true"};
    CAction action{&sound};
    std::string wave = ProgramDir::FsJoin("sound.wav");

    void SetUp() override { testenv::WriteFile(wave, testenv::SilentWave(50)); }
    void TearDown() override { std::filesystem::remove(wave); }
    void WaitIdle() {
        // Polls every 5 ms, up to 2000 times (about 10 s), so that a following request does not
        // meet the previous wave still playing.
        for (int i = 0; i < 2000 && sound.Playing(); ++i) std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(sound.Playing());
    }
};

}  // namespace

// Two preset moves within 3 seconds sound once; the hold runs on the steady clock.
TEST_F(AlarmSound, TwoRequestsWithinThreeSecondsSoundOnce) {
    EXPECT_EQ(action.PlaySoundThread(), 1);
    EXPECT_EQ(action.Playing(), 1);
    WaitIdle();
    // At 2999 ms the hold has 1 ms left, so the next request is refused.
    clock.Advance(2999ms);
    EXPECT_EQ(action.PlaySoundThread(), 0);
    // PlaySound returns 1 even though nothing starts, as the unchanged Started count of 1 shows.
    EXPECT_EQ(action.PlaySound(), 1);  // dropped inside, as ever 1
    EXPECT_EQ(sound.Started(), 1);
    // At exactly 3000 ms the hold is over, so Playing drops to 0 and the next request sounds.
    clock.Advance(1ms);
    EXPECT_EQ(action.Playing(), 0);
    EXPECT_EQ(action.PlaySoundThread(), 1);
    WaitIdle();
    EXPECT_EQ(sound.Started(), 2);
}

TEST_F(AlarmSound, MissingFilePlaysNothingAndStillHolds) {
    std::filesystem::remove(wave);
    // With no file nothing starts, but the request still returns 1 and starts the hold, as the
    // refusal 1 s later shows.
    EXPECT_EQ(action.PlaySoundThread(), 1);
    EXPECT_EQ(sound.Started(), 0);
    clock.Advance(1s);
    EXPECT_EQ(action.PlaySoundThread(), 0);
}

// While another sound (an event's) plays, the alarm sound is not played over it.
TEST_F(AlarmSound, AnEventSoundIsNotCutOff) {
    const std::string eventSound = testenv::MakeTempDir("ev") + "/event.wav";
    testenv::WriteFile(eventSound, testenv::SilentWave(2000));
    ASSERT_EQ(sound.Play(eventSound), SoundService::Result::Started);
    // The request returns 1, yet the only start counted is the event sound's own.
    EXPECT_EQ(action.PlaySoundThread(), 1);
    EXPECT_EQ(sound.Started(), 1);
}

// Alarms of many cameras at once: one sound.
TEST_F(AlarmSound, ConcurrentRequestsPlayOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> played{0};
    // Of eight requests made together, exactly one may return 1.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { played += action.PlaySoundThread(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(played, 1);
    EXPECT_EQ(sound.Started(), 1);
}
