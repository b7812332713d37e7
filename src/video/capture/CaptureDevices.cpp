/*
 * Keeps the capture nodes among the probed ones, orders them by node number, drops duplicate paths
 * and records each device's analog inputs. It also looks up camera records in the resulting table
 * and holds the process-wide backend in a service that tests can replace.
 */
#include "video/capture/CaptureDevices.h"

#include "platform/InstalledService.h"
#include "platform/TextCodec.h"
#include "video/capture/TestPatternCapture.h"
#include "video/capture/V4l2Capture.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

bool IsCaptureNode(const ProbedDevice& d) {
    // A node counts as capture when it uses v4l2, has single- or multi-planar capture capability
    // and is no touch node.
    const bool capture = (d.deviceCaps & (ProbedDevice::kVideoCapture | ProbedDevice::kVideoCaptureMplane)) != 0;
    return d.api == "v4l2" && capture && (d.deviceCaps & ProbedDevice::kTouch) == 0;
}

// The number at the end of a node's path ("/dev/video12" gives 12); -1 without one.
long NodeNumber(const std::string& path) {
    // E.g. "/dev/video12" gives 12 and "/dev/video" gives -1; more than 9 digits also give -1, so
    // the value fits a long.
    std::size_t digits = path.size();
    while (digits > 0 && path[digits - 1] >= '0' && path[digits - 1] <= '9') --digits;
    if (digits == path.size() || path.size() - digits > 9) return -1;
    return std::strtol(path.c_str() + digits, nullptr, 10);
}

std::shared_ptr<ICaptureBackend> DefaultBackend() {
    const char* patterns = std::getenv("KAVORN_TEST_CAPTURE");
    // Any non-empty value selects test patterns built from it.
    if (patterns && *patterns) return std::make_shared<TestPatternCapture>(TestPatternCapture::FromSpec(patterns));
    return std::make_shared<V4l2Capture>();
}

InstalledService<ICaptureBackend>& Service() {
    // Never destroyed: a worker may still ask for it while the process ends.
    static auto* service = new InstalledService<ICaptureBackend>(DefaultBackend());
    return *service;
}

}  // namespace

std::vector<CaptureDevice> BuildCaptureDeviceTable(std::vector<ProbedDevice> probed) {
    std::erase_if(probed, [](const ProbedDevice& d) { return !IsCaptureNode(d); });
    // Ties in node number, such as two paths without a number (-1, before every numbered node),
    // fall back to path order.
    std::stable_sort(probed.begin(), probed.end(), [](const ProbedDevice& a, const ProbedDevice& b) {
        const long na = NodeNumber(a.path), nb = NodeNumber(b.path);
        return na != nb ? na < nb : a.path < b.path;
    });
    std::vector<CaptureDevice> table;
    std::set<std::string> seen;
    for (const ProbedDevice& d : probed) {
        // The first node of a path after sorting is kept.
        if (!seen.insert(d.path).second) continue;  // a node that two providers list
        CaptureDevice device;
        device.name = TextCodec::Utf8ToCp932Lossy(d.name);
        device.path = d.path;
        for (std::size_t i = 0; i < d.inputs.size(); ++i) {
            const CaptureInput& in = d.inputs[i];
            // An input counts as analog when it is a tuner or takes any TV standard; its position
            // among the device's inputs is what is stored.
            if (in.type == CaptureInput::kTuner || in.standards != 0) device.analogInputs.push_back(static_cast<int>(i));
        }
        table.push_back(std::move(device));
    }
    return table;
}

std::optional<CaptureTarget> FindCardInput(const std::vector<CaptureDevice>& table, std::string_view name, int input) {
    // E.g. analog inputs at indexes {0, 2} and input 2 give index 2; devices with fewer analog
    // inputs are passed over.
    if (input < 1) return std::nullopt;
    for (const CaptureDevice& d : table) {
        if (d.name != name || static_cast<int>(d.analogInputs.size()) < input) continue;
        return CaptureTarget{d, d.analogInputs[static_cast<std::size_t>(input - 1)]};
    }
    return std::nullopt;
}

std::optional<CaptureTarget> FindNthDevice(const std::vector<CaptureDevice>& table, std::string_view name, int input) {
    // Only devices of this name are counted, so an input below 1 never matches.
    int ordinal = 0;
    for (const CaptureDevice& d : table)
        if (d.name == name && ++ordinal == input) return CaptureTarget{d, -1};
    return std::nullopt;
}

namespace CaptureDevices {

std::shared_ptr<ICaptureBackend> Backend() { return Service().Get(); }

void Install(std::shared_ptr<ICaptureBackend> backend) { Service().Install(std::move(backend)); }

// Probes afresh on every call.
std::vector<CaptureDevice> Table() { return BuildCaptureDeviceTable(Backend()->Probe()); }

}  // namespace CaptureDevices
