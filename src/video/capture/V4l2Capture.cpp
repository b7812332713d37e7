/*
 * Finds V4L2 capture devices through GStreamer's device monitor and fills in each one's
 * capabilities and inputs by opening its node directly. It also builds a v4l2src bin for a chosen
 * device. Probe keeps only monitor entries whose device.api is v4l2 and whose node answers
 * QueryNode. CreateSource first switches the device's input with SelectInput on a short-lived
 * descriptor, then parses a two-element bin and sets the device path and the wanted caps on it.
 * Both entry points start GStreamer first and return nothing when that fails.
 */
#include "video/capture/V4l2Capture.h"

#include "platform/GstInit.h"
#include "platform/StringFormat.h"

#include <gst/gst.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Upper bound on the ENUMINPUT loop, so a driver that never refuses an index cannot keep the query
// going forever.
constexpr int kMaxInputs = 64;

// Retries while a signal interrupts the call (EINTR); any other failure returns the negative
// result with errno left set.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

// V4L2 name arrays need not end in a zero byte; strnlen stops at size, so a name that fills the
// whole array is kept without reading past it.
std::string Text(const unsigned char* bytes, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
}

// The formats asked for: the size at 15 frames a second, then the size at any rate,
// then whatever the device gives.
std::string WantedCaps(int width, int height) {
    // For 640x480 the list is: raw 640x480 at 15/1, JPEG 640x480 at 15/1, raw and JPEG 640x480 at
    // any rate, then raw and JPEG of any size, in that order of preference.
    const std::string size = StrFormat("width=%d,height=%d", width, height);
    return "video/x-raw," + size + ",framerate=15/1;image/jpeg," + size + ",framerate=15/1;video/x-raw," + size +
           ";image/jpeg," + size + ";video/x-raw;image/jpeg";
}

}  // namespace

bool V4l2Capture::QueryNode(const std::string& path, ProbedDevice& device) {
    // Non-blocking so a busy node does not stall the probe; O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability cap{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) {
        ::close(fd);
        return false;
    }
    // device_caps describes this node alone and is valid only when V4L2_CAP_DEVICE_CAPS is set;
    // otherwise the whole device's capabilities are used.
    device.deviceCaps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // A name already filled in, such as the monitor's display name from Probe, wins over the
    // driver's card name.
    if (device.name.empty()) device.name = Text(cap.card, sizeof cap.card);
    device.inputs.clear();
    // Indices are asked from 0 up until the driver refuses one, which marks the end of the list.
    for (int i = 0; i < kMaxInputs; ++i) {
        v4l2_input in{};
        in.index = static_cast<__u32>(i);
        if (Ioctl(fd, VIDIOC_ENUMINPUT, &in) != 0) break;
        device.inputs.push_back({Text(in.name, sizeof in.name), in.type, in.std});
    }
    ::close(fd);
    return true;
}

bool V4l2Capture::SelectInput(const std::string& path, int index) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // VIDIOC_S_INPUT takes a pointer to an int holding the index.
    int value = index;
    const bool ok = Ioctl(fd, VIDIOC_S_INPUT, &value) == 0;
    ::close(fd);
    return ok;
}

std::vector<ProbedDevice> V4l2Capture::Probe() {
    std::vector<ProbedDevice> found;
    std::string error;
    // Without GStreamer no devices are reported, and the error text is dropped.
    if (!InitGstreamer(error)) return found;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    // The V4L2 provider's own devices, also where another provider hides them.
    gst_device_monitor_set_show_all_devices(monitor, TRUE);
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        ProbedDevice probed;
        // A device lacking device.api or device.path keeps empty strings and is skipped below.
        if (GstStructure* props = gst_device_get_properties(device)) {
            if (const char* api = gst_structure_get_string(props, "device.api")) probed.api = api;
            if (const char* path = gst_structure_get_string(props, "device.path")) probed.path = path;
            gst_structure_free(props);
        }
        if (gchar* name = gst_device_get_display_name(device)) {
            probed.name = name;
            g_free(name);
        }
        // QueryNode runs only for v4l2 entries with a path; a node that cannot be opened or
        // queried is left out.
        if (probed.api == "v4l2" && !probed.path.empty() && QueryNode(probed.path, probed)) found.push_back(std::move(probed));
    }
    // The list holds a reference to each device, released with it; the monitor is released after.
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return found;
}

GstElement* V4l2Capture::CreateSource(const CaptureTarget& target, int width, int height, std::string& error) {
    if (!InitGstreamer(error)) return nullptr;
    // An input that cannot be selected leaves the device's current one.
    if (target.input >= 0) SelectInput(target.device.path, target.input);
    GError* err = nullptr;
    // TRUE gives the bin a ghost pad for the capsfilter's unlinked source pad, so the bin can be
    // linked like a single source element.
    GstElement* bin = gst_parse_bin_from_description("v4l2src name=src ! capsfilter name=format", TRUE, &err);
    if (!bin) {
        error = err ? err->message : "no v4l2src";
        if (err) g_error_free(err);
        return nullptr;
    }
    // A successful parse can still leave a warning in err, so it is freed here too.
    if (err) g_error_free(err);
    // gst_bin_get_by_name returns a new reference, dropped once the property is set.
    GstElement* src = gst_bin_get_by_name(GST_BIN(bin), "src");
    g_object_set(src, "device", target.device.path.c_str(), nullptr);
    gst_object_unref(src);
    GstElement* format = gst_bin_get_by_name(GST_BIN(bin), "format");
    GstCaps* caps = gst_caps_from_string(WantedCaps(width, height).c_str());
    // The capsfilter keeps its own reference to the caps, so ours is released next.
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(format);
    return bin;
}
