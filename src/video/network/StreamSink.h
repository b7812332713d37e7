#pragma once
// What the Motion-JPEG receive loop hands on while it runs on a slot: the frames,
// and the moments that the display, the recording and the camera's screen follow.
// The loop itself only speaks to the camera; a sink does the rest. Every call comes
// from the slot's receive thread. The default does nothing.

#include <cstddef>
#include <cstdint>

class CAMSLOT;

class StreamSink {
public:
    virtual ~StreamSink() = default;

    // The thread runs on the slot (state 3), before the first connection attempt.
    virtual void OnStart(CAMSLOT&) {}
    // A request could not be opened; the slot's connect error is 1.
    virtual void OnConnectFailed(CAMSLOT&) {}
    // A connection stands and its reply is about to be read; the connect error clears
    // once the reply's status has passed.
    virtual void OnConnected(CAMSLOT&) {}
    // A receive failed or the camera refused the request (connect error 1); the
    // connection is closed.
    virtual void OnReceiveFailed(CAMSLOT&) {}
    // One JPEG frame (FF D8 ... FF D9); the bytes are valid during the call only.
    virtual void OnFrame(CAMSLOT&, const std::uint8_t* /*jpeg*/, std::size_t /*length*/) {}
    // After each received block has been parsed.
    virtual void OnBlock(CAMSLOT&) {}
    // The loop has ended; the sink lets go of the camera's screen. The slot is freed
    // after this call and after the sink has been destroyed.
    virtual void OnEnd(CAMSLOT&) {}
};
