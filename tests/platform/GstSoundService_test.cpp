// The sound service over GStreamer, playing into a sink that keeps time without an
// audio device.

#include "app/LogFile.h"
#include "platform/GstSoundService.h"
#include "support/TestEnvironment.h"
#include "support/WaveFile.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// The service may log from its own thread, as in the broken-file case below, so lines are kept
// under a mutex and handed out as a copy.
class Lines {
public:
    void Add(const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> Get() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Polls Playing every 10 ms and returns true once nothing plays, or false if a sound still plays
// at the timeout.
bool WaitQuiet(const ISoundService& sound, std::chrono::milliseconds timeout) {
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
        if (!sound.Playing()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

TEST(GstSoundService, ASoundIsNeverCutOffByAnother) {
    const std::string wave = testenv::MakeTempDir("sound") + "/tone.wav";
    testenv::WriteFile(wave, WaveFile(800ms));
    Lines log;
    // fakesink with sync=true plays at the clock's pace, so the 800 ms tone keeps the service busy
    // for about that long.
    GstSoundService sound([&](const std::string& line) { log.Add(line); }, "fakesink sync=true");
    ASSERT_TRUE(sound.PlayFile(wave));
    EXPECT_TRUE(sound.Playing());
    // While a sound plays, another file and a beep are both refused rather than started.
    EXPECT_FALSE(sound.PlayFile(wave));
    EXPECT_FALSE(sound.Beep());
    ASSERT_TRUE(WaitQuiet(sound, 10s));
    EXPECT_TRUE(sound.Beep());
    ASSERT_TRUE(WaitQuiet(sound, 10s));
    EXPECT_TRUE(sound.PlayFile(wave));
    ASSERT_TRUE(WaitQuiet(sound, 10s));
    // The refusals above wrote nothing to the log.
    EXPECT_EQ(log.Get(), std::vector<std::string>{});
}

TEST(GstSoundService, FailuresAreReportedOnce) {
    Lines log;
    GstSoundService sound([&](const std::string& line) { log.Add(line); }, "fakesink sync=true");
    const std::string missing = testenv::MakeTempDir("sound") + "/missing.wav";
    // A missing file is refused at once, and the second try adds no second line.
    EXPECT_FALSE(sound.PlayFile(missing));
    EXPECT_FALSE(sound.PlayFile(missing));
    EXPECT_EQ(log.Get(), std::vector<std::string>{"SoundService: sound file not found [" + missing + "]"});

    // A file that is no sound: it fails on the service's thread, once in the log.
    const std::string broken = testenv::MakeTempDir("sound") + "/broken.wav";
    testenv::WriteFile(broken, "RIFF but not a wave");
    for (int i = 0; i < 2; ++i) {
        // A file that exists is accepted and fails only later. Two tries leave two lines in all:
        // the missing-file line and one cannot-play line.
        EXPECT_TRUE(sound.PlayFile(broken));
        ASSERT_TRUE(WaitQuiet(sound, 10s));
    }
    const std::vector<std::string> lines = log.Get();
    ASSERT_EQ(lines.size(), 2u);
    // rfind at position 0 checks only that the line starts with this text; what follows it may
    // vary.
    EXPECT_EQ(lines[1].rfind("SoundService: cannot play [" + broken + "]", 0), 0u) << lines[1];
}

TEST(GstSoundService, StopEndsAPlayingSound) {
    const std::string wave = testenv::MakeTempDir("sound") + "/long.wav";
    testenv::WriteFile(wave, WaveFile(20s));
    GstSoundService sound({}, "fakesink sync=true");
    ASSERT_TRUE(sound.PlayFile(wave));
    const auto start = std::chrono::steady_clock::now();
    sound.Stop();
    // Stop must end a 20 s sound well within 5 s, and after Stop the service takes no more sounds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(sound.PlayFile(wave));
}
