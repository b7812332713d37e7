#pragma once
// What a network camera's receive thread does to the camera's live screen: the tile
// is repainted when a connection attempt fails or the camera refuses the request (the
// slot's connect error is then 1, which the tile shows), frames are drawn at the
// camera's display rate, and when the loop ends the screen is let go before the slot
// is freed.

#include "video/StreamSink.h"

#include "platform/Clock.h"

#include <memory>

class CLiveScreenSink : public StreamSink {
public:
    // screen: the live screen that the connect gave the camera, or kNoScreen.
    explicit CLiveScreenSink(int screen);

    void OnConnectFailed(CAMSLOT& slot) override;
    void OnConnected(CAMSLOT& slot) override;
    void OnReceiveFailed(CAMSLOT& slot) override;
    void OnFrame(CAMSLOT& slot, const std::uint8_t* jpeg, std::size_t length) override;
    void OnEnd(CAMSLOT& slot) override;

    static std::unique_ptr<StreamSink> Make(int screen) { return std::make_unique<CLiveScreenSink>(screen); }

private:
    bool HasScreen() const;
    void Repaint() const;

    int m_screen;
    Clock::SteadyPoint m_displayClock{};
    long long m_shown = 0;
};
