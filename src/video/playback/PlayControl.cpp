/*
 * Implements the play-state protocol on ScreenState::playState, plus the mapping between byte
 * positions and the int position slider. Change makes one strong compare-and-swap. Request and
 * Seek retry weak compare-and-swaps, reloading the state after each failure. Seek and Hold store
 * seekPosition before the state change, with release order, so a player that acquires the new
 * state also sees the position.
 */
#include "video/playback/PlayControl.h"

#include <algorithm>
#include <climits>

namespace PlayControl {

// Strong exchange: false only when the state really differs from `from`, never spuriously; `from`
// is a copy, so the value loaded on failure is dropped.
bool Change(ScreenState& screen, int from, int to) {
    return screen.playState.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

// A failed exchange reloads state, so the loop ends when the request is written or the screen is
// found idle. Any other state is overwritten, including a pending request: a seek (8) becomes a
// stop (5).
bool Request(ScreenState& screen, int request) {
    int state = screen.playState.load(std::memory_order_acquire);
    while (state != kIdle) {
        if (screen.playState.compare_exchange_weak(state, request, std::memory_order_acq_rel)) return true;
    }
    return false;
}

// Only a paused screen resumes; any other state is left as it is and false is returned.
bool Resume(ScreenState& screen) { return Change(screen, kPaused, kPlaying); }

// The position is always stored, for display, but only a playing screen becomes held; a paused one
// stays paused while dragged.
void Hold(ScreenState& screen, std::int64_t position) {
    screen.seekPosition.store(position, std::memory_order_release);
    Change(screen, kPlaying, kHeld);
}

// Paused (6) becomes paused seek (11), while playing or held becomes seek (8). Idle, starting,
// stop and pending requests take nothing and give -1, though seekPosition is still stored.
int Seek(ScreenState& screen, std::int64_t position) {
    screen.seekPosition.store(position, std::memory_order_release);
    int state = screen.playState.load(std::memory_order_acquire);
    while (state == kPlaying || state == kPaused || state == kHeld) {
        const int request = state == kPaused ? kSeekPaused : kSeek;
        if (screen.playState.compare_exchange_weak(state, request, std::memory_order_acq_rel)) return request;
    }
    return -1;
}

// During a drag or a seek not yet taken, the bar's target is shown, so the slider does not jump
// back before the player has read.
std::int64_t ShownPosition(const ScreenState& screen) {
    const int state = screen.playState.load(std::memory_order_acquire);
    if (state == kHeld || state == kSeek || state == kSeekPaused) return screen.seekPosition.load(std::memory_order_acquire);
    return screen.bytePosition.load(std::memory_order_acquire);
}

// For example, 5000000000 bytes divided by INT_MAX (2147483647) is 2, so the unit is 3 bytes and
// the largest slider value, 1666666666, fits in int.
std::int64_t SliderUnit(std::int64_t fileSize) { return fileSize <= INT_MAX ? 1 : fileSize / INT_MAX + 1; }

int ToSlider(std::int64_t position, std::int64_t fileSize) {
    // The position is clamped to 0..fileSize first, and a negative size clamps it to 0, so the
    // quotient never exceeds INT_MAX.
    const std::int64_t value = std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(fileSize, 0)) / SliderUnit(fileSize);
    return static_cast<int>(value);
}

std::int64_t FromSlider(int value, std::int64_t fileSize) {
    // Rounds down to a multiple of the unit: with unit 3, value 10 gives byte 30. A negative value
    // counts as 0, and the result is capped at fileSize.
    return std::min<std::int64_t>(static_cast<std::int64_t>(std::max(value, 0)) * SliderUnit(fileSize), std::max<std::int64_t>(fileSize, 0));
}

}  // namespace PlayControl
