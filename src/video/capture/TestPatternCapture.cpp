#include "video/capture/TestPatternCapture.h"

#include "platform/GstInit.h"
#include "platform/StringFormat.h"

#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <sstream>

namespace {

constexpr std::array<const char*, 5> kPatterns = {"ball", "smpte", "black", "white", "snow"};

bool KnownPattern(const std::string& pattern) {
    return std::find(kPatterns.begin(), kPatterns.end(), pattern) != kPatterns.end();
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

}  // namespace

TestPatternCapture::TestPatternCapture(std::vector<Node> nodes) : m_nodes(std::move(nodes)) {}

TestPatternCapture::~TestPatternCapture() {
    for (const Running& r : m_running) gst_object_unref(r.source);
}

TestPatternCapture::Node TestPatternCapture::Device(const std::string& path, const std::string& nameUtf8,
                                                    const std::string& pattern, int analogInputs) {
    Node node;
    node.probed.api = "v4l2";
    node.probed.path = path;
    node.probed.name = nameUtf8;
    node.probed.deviceCaps = ProbedDevice::kVideoCapture;
    if (analogInputs <= 0) {
        node.probed.inputs.push_back({"Camera 1", CaptureInput::kCamera, 0});
    } else {
        constexpr std::uint64_t kNtscAndPal = 0x000000FFu | 0x0000B000u;
        for (int i = 1; i <= analogInputs; ++i)
            node.probed.inputs.push_back({StrFormat("Composite%d", i), CaptureInput::kCamera, kNtscAndPal});
    }
    node.pattern = pattern;
    return node;
}

TestPatternCapture::Node TestPatternCapture::MetadataNode(const std::string& path, const std::string& nameUtf8) {
    Node node;
    node.probed.api = "v4l2";
    node.probed.path = path;
    node.probed.name = nameUtf8;
    node.probed.deviceCaps = ProbedDevice::kMetaCapture;
    return node;
}

std::vector<TestPatternCapture::Node> TestPatternCapture::FromSpec(const std::string& spec) {
    std::vector<Node> nodes;
    int number = 0;
    for (const std::string& entry : Split(spec, ';')) {
        const std::vector<std::string> fields = Split(entry, ',');
        if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || !KnownPattern(fields[1])) continue;
        int inputs = 0;
        if (fields.size() == 3) {
            if (fields[2].empty() || fields[2].size() > 2 || !std::all_of(fields[2].begin(), fields[2].end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
                continue;
            inputs = std::stoi(fields[2]);
        }
        nodes.push_back(Device(StrFormat("/dev/video%d", number), fields[0], fields[1], inputs));
        nodes.push_back(MetadataNode(StrFormat("/dev/video%d", number + 1), fields[0]));
        number += 2;
    }
    return nodes;
}

std::vector<ProbedDevice> TestPatternCapture::Probe() {
    std::lock_guard lock(m_mutex);
    std::vector<ProbedDevice> probed;
    for (const Node& n : m_nodes) probed.push_back(n.probed);
    return probed;
}

void TestPatternCapture::SetNodes(std::vector<Node> nodes) {
    std::lock_guard lock(m_mutex);
    m_nodes = std::move(nodes);
}

std::vector<TestPatternCapture::Opened> TestPatternCapture::OpenedSources() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

GstElement* TestPatternCapture::CreateSource(const CaptureTarget& target, int width, int height, std::string& error) {
    std::string pattern;
    int fps = 15;
    {
        std::lock_guard lock(m_mutex);
        for (const Node& n : m_nodes)
            if (n.probed.path == target.device.path) {
                pattern = n.pattern;
                fps = n.fps;
            }
        m_opened.push_back({target.device.path, target.input, width, height});
    }
    if (!KnownPattern(pattern)) {
        error = "no such device";
        return nullptr;
    }
    if (!InitGstreamer(error)) return nullptr;
    const std::string description =
        StrFormat("videotestsrc name=pattern pattern=%s is-live=true ! capsfilter caps=\"video/x-raw,format=YUY2,width=%d,height=%d,framerate=%d/1\"",
                  pattern.c_str(), width, height, fps);
    GError* err = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &err);
    if (err) {
        error = err->message;
        g_error_free(err);
    }
    if (bin) {
        if (GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "pattern")) {
            std::lock_guard lock(m_mutex);
            m_running.push_back({target.device.path, source});
        }
    }
    return bin;
}

void TestPatternCapture::SetPattern(const std::string& path, const std::string& pattern) {
    std::lock_guard lock(m_mutex);
    for (Node& n : m_nodes)
        if (n.probed.path == path) n.pattern = pattern;
    if (!KnownPattern(pattern)) return;
    for (const Running& r : m_running)
        if (r.path == path) gst_util_set_object_arg(G_OBJECT(r.source), "pattern", pattern.c_str());
}
