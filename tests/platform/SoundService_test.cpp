/*
 * Checks SoundService: one sound at a time with later requests answered Busy, each kind of failure
 * logged once, and a destructor that does not wait for a long sound. Lines collects the service's
 * log lines under a mutex, since the sink may be called from a thread other than the test's.
 * WaitIdle polls Playing until the service is idle or a limit passes.
 */
#include "platform/SoundService.h"

#include "support/TestEnvironment.h"
#include "support/WaveFile.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The sink captures this, so each Lines is declared before its service and outlives it.
    SoundService::LogLine Sink() {
        return [this](std::string_view text) {
            std::lock_guard lock(mutex);
            lines.emplace_back(text);
        };
    }
    std::vector<std::string> Get() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// Polls every 5 ms; returns false if a sound is still playing after the limit.
bool WaitIdle(const SoundService& s, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (s.Playing()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

// A sound plays to its end through a clocked output; a second request meanwhile is
// dropped and does not cut it off.
TEST(SoundService, APlayingSoundIsNeverCutOff) {
    const std::string wave = testenv::MakeTempDir("snd") + "/sound.wav";
    testenv::WriteFile(wave, testenv::SilentWave(400));
    Lines log;
    SoundService sound(log.Sink(), "fakesink sync=true");
    ASSERT_EQ(sound.Play(wave), SoundService::Result::Started);
    EXPECT_TRUE(sound.Playing());
    // The request while playing is turned away, and the first sound still completes, as the counts
    // below show.
    EXPECT_EQ(sound.Play(wave), SoundService::Result::Busy);
    ASSERT_TRUE(WaitIdle(sound));
    EXPECT_EQ(sound.Started(), 1);
    EXPECT_EQ(sound.Completed(), 1);
    EXPECT_EQ(sound.Play(wave), SoundService::Result::Started);
    ASSERT_TRUE(WaitIdle(sound));
    EXPECT_EQ(sound.Completed(), 2);
    // Starts and completions write nothing to the log.
    EXPECT_TRUE(log.Get().empty());
}

TEST(SoundService, MissingFileAndBrokenOutputAreLoggedOnce) {
    const std::string dir = testenv::MakeTempDir("snd");
    Lines log;
    {
        SoundService sound(log.Sink(), "fakesink sync=true");
        EXPECT_EQ(sound.Play(dir + "/sound.wav"), SoundService::Result::Missing);
        EXPECT_EQ(sound.Play(dir + "/sound.wav"), SoundService::Result::Missing);
        EXPECT_FALSE(sound.Playing());
        // The second Missing call logged nothing more.
        ASSERT_EQ(log.Get().size(), 1u);
        EXPECT_EQ(log.Get()[0], "SoundService: sound file not found [" + dir + "/sound.wav]");

        testenv::WriteFile(dir + "/broken.wav", "RIFF....not a wave at all");
        for (int i = 0; i < 2; ++i) {
            sound.Play(dir + "/broken.wav");
            ASSERT_TRUE(WaitIdle(sound));
        }
        EXPECT_EQ(sound.Completed(), 0);
        // Two failed plays of the broken file added one error line, not two.
        ASSERT_EQ(log.Get().size(), 2u);
        EXPECT_EQ(log.Get()[1].rfind("SoundService: sound output error: ", 0), 0u);
    }
    // An output that cannot be built never hangs the caller or the service.
    SoundService none(log.Sink(), "no-such-element-xyz");
    testenv::WriteFile(dir + "/sound.wav", testenv::SilentWave(100));
    // The result is not checked; only that the service comes back to idle.
    none.Play(dir + "/sound.wav");
    EXPECT_TRUE(WaitIdle(none));
}

// The service ends at once even while a long sound is playing.
TEST(SoundService, StopsWhilePlaying) {
    const std::string wave = testenv::MakeTempDir("snd") + "/long.wav";
    testenv::WriteFile(wave, testenv::SilentWave(20000));
    auto sound = std::make_unique<SoundService>(SoundService::LogLine{}, "fakesink sync=true");
    ASSERT_EQ(sound->Play(wave), SoundService::Result::Started);
    // Lets playback get under way before the service is destroyed.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    sound.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}
