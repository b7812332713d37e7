/*
 * Checks the state rules of PlayControl on a single ScreenState. It covers which bar requests a
 * screen's playState accepts, which position is shown while a drag or seek is pending, and how
 * 64-bit byte positions are scaled into an int slider value and back. Each test writes the atomic
 * fields directly and reads them back with load(), so no playback thread is involved.
 */
#include "video/playback/PlayControl.h"

#include <gtest/gtest.h>

#include <climits>

using namespace PlayControl;

TEST(PlayControl, BarRequestsChangeOnlyTheStatesTheyMayChange) {
    ScreenState screen(ScreenState::Kind::Playback, 0);
    // Every play state the loops walk through; each request below is tried against each of them.
    const int states[] = {kIdle, kStarting, kPlaying, kStop, kPaused, kHeld, kSeek, kStepBack, kStepForward, kSeekPaused};
    // Stop, pause and the steps go to any screen that is not idle.
    for (int request : {kStop, kPaused, kStepBack, kStepForward})
        for (int state : states) {
            screen.playState = state;
            // Request reports whether it changed anything: true exactly when the screen was not
            // idle, and then playState becomes the request itself.
            EXPECT_EQ(Request(screen, request), state != kIdle) << state << " " << request;
            EXPECT_EQ(screen.playState.load(), state == kIdle ? kIdle : request);
        }
    for (int state : states) {
        SCOPED_TRACE(state);
        screen.playState = state;
        // Resume acts only on a paused screen, turning it to playing; any other state is left as
        // it was and false comes back.
        EXPECT_EQ(Resume(screen), state == kPaused);
        EXPECT_EQ(screen.playState.load(), state == kPaused ? kPlaying : state);

        screen.playState = state;
        // Hold stores the position whatever the state, but only a playing screen becomes held.
        Hold(screen, 1000);
        EXPECT_EQ(screen.playState.load(), state == kPlaying ? kHeld : state);
        EXPECT_EQ(screen.seekPosition.load(), 1000);

        // A seek keeps what the screen was doing: playing (or held) plays on, paused pauses again.
        screen.playState = state;
        // -1 is what Seek returns when the state takes no seek; playState then stays as it was,
        // yet seekPosition is still written, as the check after shows.
        const int request = state == kPlaying || state == kHeld ? kSeek : state == kPaused ? kSeekPaused : -1;
        EXPECT_EQ(Seek(screen, 2000), request);
        EXPECT_EQ(screen.playState.load(), request >= 0 ? request : state);
        EXPECT_EQ(screen.seekPosition.load(), 2000);
    }
}

TEST(PlayControl, ShownPositionIsTheBarsWhileADragOrSeekIsPending) {
    ScreenState screen(ScreenState::Kind::Playback, 0);
    screen.bytePosition = 500;
    screen.seekPosition = 9000;
    for (int state : {kPlaying, kPaused, kStepBack, kIdle}) {
        screen.playState = state;
        // Outside held and the two seek states the shown position is the bytes already played,
        // 500, not the pending 9000.
        EXPECT_EQ(ShownPosition(screen), 500) << state;
    }
    for (int state : {kHeld, kSeek, kSeekPaused}) {
        screen.playState = state;
        EXPECT_EQ(ShownPosition(screen), 9000) << state;
    }
}

TEST(PlayControl, SliderCarriesPositionsOfFilesOver2GB) {
    // Each case gives a size and a position, the slider value ToSlider should give, and what
    // FromSlider gives back. Up to INT_MAX the value is the position itself; above, it is scaled,
    // e.g. 3'000'000'001 of 6'000'000'000 gives 1'000'000'000, which maps back to 3'000'000'000,
    // and a position past the size, 7'000'000'000, is held at the end.
    const struct {
        std::int64_t size, position;
        int value;
        std::int64_t back;
    } cases[] = {
        {0, 0, 0, 0},
        {1000, 999, 999, 999},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {std::int64_t{INT_MAX} + 1, std::int64_t{INT_MAX} + 1, 1073741824, std::int64_t{INT_MAX} + 1},
        {6'000'000'000, 3'000'000'001, 1'000'000'000, 3'000'000'000},
        {6'000'000'000, 6'000'000'000, 2'000'000'000, 6'000'000'000},
        {6'000'000'000, 7'000'000'000, 2'000'000'000, 6'000'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const int value = ToSlider(c.position, c.size);
        EXPECT_EQ(value, c.value);
        // Whatever the size, the end of the file must still map to a value that fits an int.
        EXPECT_LE(ToSlider(c.size, c.size), INT_MAX);
        EXPECT_EQ(FromSlider(value, c.size), c.back);
    }
}
