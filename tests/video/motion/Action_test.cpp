// The alarm sound: one sound per hold, through the shared sound service.

#include "platform/GstSoundService.h"
#include "platform/ProgramDir.h"
#include "support/EventDoubles.h"
#include "support/TestEnvironment.h"
#include "support/WaveFile.h"
#include "video/motion/Action.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(CAction, RequestsWithinTheHoldAreDropped) {
    EventDoubles doubles;
    doubles.sound->SetBusy(true);  // a missing or unplayable file holds all the same
    CAction action(300ms);
    SocketWaker waker;
    std::thread first([&] { EXPECT_EQ(action.PlaySoundThread(waker), 1); });
    for (int i = 0; i < 200 && doubles.sound->Requests().empty(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(action.PlaySoundThread(waker), 0);
    action.PlaySound();  // the same request on a thread of its own: dropped as well
    action.Stop();       // joins it
    first.join();
    ASSERT_EQ(doubles.sound->Requests().size(), 1u);
    EXPECT_EQ(doubles.sound->Requests()[0].path, ProgramDir::FsJoin("sound.wav"));
    EXPECT_EQ(action.PlaySoundThread(waker), 1);  // the hold is over
    EXPECT_EQ(doubles.sound->Requests().size(), 2u);

    // Outside a hold, PlaySound returns at once and its thread asks for the sound.
    CAction later(300ms);
    later.PlaySound();
    EXPECT_TRUE(testenv::WaitFor([&] { return doubles.sound->Requests().size() == 3u; }));
    EXPECT_EQ(doubles.sound->Requests()[2].path, ProgramDir::FsJoin("sound.wav"));
}

TEST(CAction, AnEventSoundThatPlaysIsNotCutOff) {
    const std::string wave = ProgramDir::FsJoin("sound.wav");
    const std::string event = testenv::MakeTempDir("event") + "/event.wav";
    const std::string tone = WaveFile(1s);
    testenv::WriteFile(wave, tone);
    testenv::WriteFile(event, tone);
    auto recording = std::make_shared<RecordingSoundService>(
        std::make_shared<GstSoundService>(GstSoundService::LogFn{}, "fakesink sync=true"));
    InstallSoundService(recording);
    ASSERT_TRUE(SoundService()->PlayFile(event));
    CAction action(10ms);
    action.PlaySound();
    action.Stop();
    const auto requests = recording->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, wave);
    EXPECT_FALSE(requests[1].played);
    InstallSoundService(nullptr);
}
