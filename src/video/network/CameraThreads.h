#pragma once
// The thread entries that run on a connection slot or on one camera request.

#include "video/network/Http.h"

#include <memory>

class CAMSLOT;
class SocketWaker;
class StreamSink;

// Receive thread of a connected network camera: runs the receive loop on the slot
// and, as its very last act, after the sink (and with it the screen) has let go,
// frees the slot. A stop requested before it starts is honoured.
void CameraStreamThread(CAMSLOT& slot, std::unique_ptr<StreamSink> sink, HttpTimeouts timeouts);

// One pan/tilt/zoom request; a failure posts the request's message box.
void CameraControlThread(const CameraRequest& request, SocketWaker& waker);

// One preset move of the receive loop; logs "CHttp: preset control execution". Its lines
// go through the thread's log route (the camera's, which StartPresetControl hands on).
void PresetControlThread(const CameraRequest& request, SocketWaker& waker);
