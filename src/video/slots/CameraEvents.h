#pragma once
// How the camera workers raise the station's events (kinds 2 motion, 3 recording
// restored, 4 recording error): through the executor that the event room sets here
// (the event-action executor theEventAction), or through a stand-in that a test
// installs. Execute may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

class CAMSLOT;

enum CameraEventKind : int {
    kEventConnectionRestored = 0,
    kEventConnectionError = 1,
    kEventMotion = 2,
    kEventRecordingRestored = 3,
    kEventRecordingError = 4,
};

class ICameraEvents {
public:
    virtual ~ICameraEvents() = default;
    // The arguments of the event-action executor: kind, the camera's notify flag, camera
    // type (0 network, 1 analog), camera name, address text, camera text, and the picture
    // (motion only) with its length; the picture is valid during the call only.
    virtual int Execute(int kind, int notifyFlag, int cameraType, std::string cameraName, std::string addressText,
                        std::string cameraText, const std::uint8_t* picture, int length) = 0;
};

namespace CameraEvents {

// The executor: Execute's arguments, 1 when no action will run. Set once by the event
// room when its executor is made; the function stays valid for the whole run.
using Executor = int (*)(int kind, int notifyFlag, int cameraType, std::string cameraName, std::string addressText,
                         std::string cameraText, const std::uint8_t* picture, int length);
void SetExecutor(Executor executor);

// Installs a stand-in that takes the events in place of the executor (nullptr removes
// it); waits for calls being delivered to end.
void Install(ICameraEvents* events);
int Execute(int kind, int notifyFlag, int cameraType, std::string cameraName, std::string addressText,
            std::string cameraText, const std::uint8_t* picture, int length);

// An event of a network camera's slot: its event flag, type 0, its name, its address
// as "%02d.%02d.%02d.%02d" and its model name.
int RaiseForSlot(const CAMSLOT& slot, int kind, const std::uint8_t* picture = nullptr, std::size_t length = 0);

}  // namespace CameraEvents
