/*
 * Turns a network camera's stream events into actions on one live screen tile in g_ViewSlot, and
 * only when the screen index lies in 0..kLiveScreenCount-1. A connect restarts a display clock and
 * a count of frames shown. Each later frame passes only once the time since that clock exceeds the
 * count times the frame interval, which paces drawing at the slot's display rate. When the loop
 * ends, the tile is cleared if it still belongs to this slot.
 */
#include "video/LiveScreenSink.h"

#include "app/Settings.h"
#include "video/CamSlot.h"
#include "video/Div.h"
#include "video/FrameReports.h"
#include "video/ScreenState.h"

#include <chrono>

CLiveScreenSink::CLiveScreenSink(int screen) : m_screen(screen) {}

bool CLiveScreenSink::HasScreen() const { return m_screen >= 0 && m_screen < kLiveScreenCount; }

void CLiveScreenSink::Repaint() const {
    if (HasScreen()) g_ViewSlot[static_cast<std::size_t>(m_screen)].RequestRepaint();
}

void CLiveScreenSink::OnConnectFailed(CAMSLOT&) { Repaint(); }

void CLiveScreenSink::OnConnected(CAMSLOT&) {
    m_displayClock = Clock::Current().SteadyNow();
    m_shown = 0;
}

// A camera that refuses the request (a wrong password) shows the connection error too.
void CLiveScreenSink::OnReceiveFailed(CAMSLOT& slot) {
    slot.connectError.store(1, std::memory_order_relaxed);
    Repaint();
}

void CLiveScreenSink::OnFrame(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length) {
    const int rate = slot.config.displayRate;
    if (rate < 1) return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::Current().SteadyNow() - m_displayClock).count();
    // Frames that arrive early are dropped, not queued. Example: rate 5 gives 200 ms, so after 3
    // frames shown the next one passes only once more than 600 ms have gone by. A rate above 1000
    // makes the interval 0 through integer division.
    if (elapsed <= static_cast<long long>(1000 / rate) * m_shown) return;
    ++m_shown;
    // While the preset dialog flag is set, nothing is drawn, yet the frame still counts as shown
    // and the slot's seconds-since-shown resets.
    if (HasScreen() && g_Settings.g_bPresetDlgOpen.load(std::memory_order_relaxed) == 0)
        CDiv::DrawJpeg(jpeg, length, g_ViewSlot[static_cast<std::size_t>(m_screen)], nullptr, -1, 0, 0, 0, 0,
                       slot.config.flip, CDiv::kNoTime);
    slot.secondsSinceShown.store(0, std::memory_order_relaxed);
    // After an hour the count and clock start again, so the count times the interval stays small.
    if (elapsed >= 3600000) {
        m_shown = 0;
        m_displayClock = Clock::Current().SteadyNow();
    }
}

void CLiveScreenSink::OnEnd(CAMSLOT& slot) {
    if (HasScreen()) {
        ScreenState& screen = g_ViewSlot[static_cast<std::size_t>(m_screen)];
        // A screen already handed to another slot is left alone.
        if (screen.freeMark.load() == ScreenState::kInUse && screen.slotIndex.load() == slot.index) {
            screen.Clear();
            screen.slotIndex.store(0);
            screen.freeMark.store(ScreenState::kFree);
            screen.RequestRepaint();
        }
    }
    FrameReports::SetFrameRate(-1);
}
