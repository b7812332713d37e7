#pragma once
// The play state of a playback screen and who changes it. The playback bar writes
// requests, the screen's player takes them and writes its own states; neither ever
// overwrites the other's latest word: every change is a compare-and-swap from the
// state its writer saw.
//
//   255 idle         player at its end (and the screen's reset)
//     0 starting     bar, before the player's thread starts; the player makes it 4
//     4 playing      player; bar on resume from 6
//     5 stop         bar
//     6 paused       bar; player after one step
//     7 held         bar, while the position slider is dragged
//     8 seek         bar, to seekPosition
//     9, 10          bar: one frame back, one frame forward
//    11 paused seek  bar, to seekPosition, paused again after its frame
//
// Byte positions: bytePosition is the player's (the end of the frame on screen),
// seekPosition the bar's (where a drag or a seek points).

#include "video/screens/ScreenState.h"

#include <cstdint>

namespace PlayControl {

constexpr int kIdle = ScreenState::kPlayIdle;
constexpr int kStarting = 0;
constexpr int kPlaying = 4;
constexpr int kStop = 5;
constexpr int kPaused = 6;
constexpr int kHeld = 7;
constexpr int kSeek = 8;
constexpr int kStepBack = 9;
constexpr int kStepForward = 10;
constexpr int kSeekPaused = 11;

// Changes the state from `from` to `to`; false (nothing changed) when it is no longer
// `from`.
bool Change(ScreenState& screen, int from, int to);

// Bar: writes a stop, pause or step request unless the screen has gone idle.
bool Request(ScreenState& screen, int request);
// Bar: paused (6) back to playing.
bool Resume(ScreenState& screen);
// Bar, while the position slider is dragged: points at position; a playing screen is held.
void Hold(ScreenState& screen, std::int64_t position);
// Bar, on any other slider move: points at position; a playing or held screen gets the
// seek request, a paused one the paused seek, so that a drag keeps the state it started
// in. The request written, or -1 when the screen took none.
int Seek(ScreenState& screen, std::int64_t position);

// The position to show: where a drag or a pending seek points, else the player's.
std::int64_t ShownPosition(const ScreenState& screen);

// The slider holds int; a position is shown in steps of SliderUnit bytes.
std::int64_t SliderUnit(std::int64_t fileSize);
int ToSlider(std::int64_t position, std::int64_t fileSize);
std::int64_t FromSlider(int value, std::int64_t fileSize);

}  // namespace PlayControl
