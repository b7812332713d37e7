#pragma once
// The machine's video capture devices as the analog camera bar and the capture readers
// see them, and the backend that finds them and makes a pipeline source for one.
//
// A backend probes every video device node it finds; BuildCaptureDeviceTable keeps the
// capture devices among them (a webcam's metadata node, an output or a touch node is
// none), each node once, in the order of their node numbers, with names in CP932. A
// capture card is a device with inputs that take an analog video signal; the camera
// records number them 1, 2, ... in the device's own order.
//
// The real backend uses GStreamer's device monitor and V4L2 (v4l2src); tests and the
// whole-program runs install one of test patterns (video/capture/TestPatternCapture.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GstElement GstElement;

// One input of a device as V4L2 reports it.
struct CaptureInput {
    static constexpr std::uint32_t kTuner = 1;
    static constexpr std::uint32_t kCamera = 2;

    std::string name;
    std::uint32_t type = kCamera;
    std::uint64_t standards = 0;  // analog TV standards the input takes; 0 for a camera sensor
};

// One device node as the backend found it.
struct ProbedDevice {
    static constexpr std::uint32_t kVideoCapture = 0x00000001;
    static constexpr std::uint32_t kVideoCaptureMplane = 0x00001000;
    static constexpr std::uint32_t kMetaCapture = 0x00800000;
    static constexpr std::uint32_t kTouch = 0x10000000;

    std::string api;   // "v4l2" for a node the capture reader can open
    std::string path;  // "/dev/video0"
    std::string name;  // UTF-8, as the driver names the device
    std::uint32_t deviceCaps = 0;
    std::vector<CaptureInput> inputs;
};

struct CaptureDevice {
    std::string name;               // CP932
    std::string path;
    std::vector<int> analogInputs;  // indexes of the device's analog video inputs, in order

    bool IsCard() const { return !analogInputs.empty(); }
};

std::vector<CaptureDevice> BuildCaptureDeviceTable(std::vector<ProbedDevice> probed);

// The device and input a camera record names.
struct CaptureTarget {
    CaptureDevice device;
    int input = -1;  // the device's input index to select; -1 leaves it as it is
};

// Capture cards: the first device of this name with at least input analog inputs, and
// the index of its input-th one (input counts from 1).
std::optional<CaptureTarget> FindCardInput(const std::vector<CaptureDevice>& table, std::string_view name, int input);
// Other devices: the input-th device of this name (counting from 1), whatever it is.
std::optional<CaptureTarget> FindNthDevice(const std::vector<CaptureDevice>& table, std::string_view name, int input);

class ICaptureBackend {
public:
    virtual ~ICaptureBackend() = default;

    // Every video device node there is now.
    virtual std::vector<ProbedDevice> Probe() = 0;

    // A source element (a floating bin with one source pad giving raw or JPEG video) for
    // the target, which asks the device for width x height at 15 frames a second; the
    // target's input is selected first. nullptr with error set when it cannot be made.
    virtual GstElement* CreateSource(const CaptureTarget& target, int width, int height, std::string& error) = 0;
};

namespace CaptureDevices {

// The backend in use: the installed one, else the test patterns that KAVORN_TEST_CAPTURE
// names, else the real devices. nullptr puts the default back.
std::shared_ptr<ICaptureBackend> Backend();
void Install(std::shared_ptr<ICaptureBackend> backend);

// The device table of the backend in use, probed now.
std::vector<CaptureDevice> Table();

}  // namespace CaptureDevices
