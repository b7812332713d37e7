/*
 * Thread bodies for a camera slot or a single request. The receive thread claims the slot by
 * moving it from connecting to connected and runs the receive loop; if the state changed first, it
 * only ends the sink. The command threads each send one request through a CHttp tied to the
 * caller's waker.
 */
#include "video/network/CameraThreads.h"

#include "app/ThreadLog.h"
#include "video/network/StreamSink.h"
#include "video/slots/CamSlot.h"

void CameraStreamThread(CAMSLOT& slot, std::unique_ptr<StreamSink> sink, HttpTimeouts timeouts) {
    // A null sink is replaced with the base StreamSink.
    if (!sink) sink = std::make_unique<StreamSink>();
    int expected = kSlotConnecting;
    // The exchange fails when the state left connecting, for example by a stop before the thread
    // ran.
    if (slot.state.compare_exchange_strong(expected, kSlotConnected, std::memory_order_acq_rel)) {
        CHttp http(timeouts, &slot.waker);
        http.ReceiveMotionJpeg(slot, *sink);
    } else {
        sink->OnEnd(slot);  // stopped before it ran
    }
    // The sink goes before the slot is freed, so a freed slot holds no sink state.
    sink.reset();
    slot.SetState(kSlotFree);
}

void CameraControlThread(const CameraRequest& request, SocketWaker& waker) {
    CHttp http({}, &waker);
    http.SendCommand(request.address, request.port, request.user, request.password, request.path);
}

void PresetControlThread(const CameraRequest& request, SocketWaker& waker) {
    CHttp http({}, &waker);
    http.SendCommand(request.address, request.port, request.user, request.password, request.path);
    ThreadLog::Write("CHttp: preset control execution");
}
