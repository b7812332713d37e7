/*
 * Serves a configurable set of fake capture devices, each built from a GStreamer videotestsrc, so
 * capture code can be driven without hardware. FromSpec turns a text spec into nodes, and each
 * device node is paired with a metadata-only node. Probe reports the nodes. CreateSource looks up
 * the node for a target path and builds a live YUY2 source at the asked size and the node's frame
 * rate. The source can be wrapped in a bin that delays opening, or probed so it switches pattern
 * after a set time. m_mutex guards the nodes, the log of opened sources and the running sources
 * that SetPattern retargets.
 */
#include "video/capture/TestPatternCapture.h"

#include "platform/GstInit.h"
#include "platform/StringFormat.h"

#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <sstream>
#include <thread>

namespace {

// Pattern nicknames accepted by videotestsrc's "pattern" property; every pattern read from a spec
// or a node is checked against this list.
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

// The length cap keeps std::stoi within int, so callers can convert without overflow; for example
// Digits("60000", 5) holds, while Digits("123456", 5) and Digits("", 5) fail.
bool Digits(const std::string& text, std::size_t most) {
    return !text.empty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

constexpr int kMostOpenMs = 60000;
constexpr int kMostLaterMs = 3600000;

// "first>later@ms" into its parts; false when it does not read.
bool ReadPattern(const std::string& field, std::string& first, std::string& later, int& laterMs) {
    // "smpte>snow@2000" gives first "smpte", later "snow" and laterMs 2000. "ball" has no arrow,
    // so substr takes the whole field and the call succeeds with no later pattern. "ball>snow" has
    // no '@' and is rejected.
    const std::size_t arrow = field.find('>');
    first = field.substr(0, arrow);
    later.clear();
    laterMs = 0;
    if (!KnownPattern(first)) return false;
    if (arrow == std::string::npos) return true;
    const std::size_t at = field.find('@', arrow);
    if (at == std::string::npos) return false;
    later = field.substr(arrow + 1, at - arrow - 1);
    const std::string ms = field.substr(at + 1);
    // At most 7 digits, so stoi cannot overflow before the one-hour cap is applied.
    if (!KnownPattern(later) || !Digits(ms, 7) || std::stoi(ms) > kMostLaterMs) return false;
    laterMs = std::stoi(ms);
    return true;
}

// Turns the source to another pattern once its buffers reach a running time.
struct LaterPattern {
    std::string pattern;
    GstClockTime at;
};

GstPadProbeReturn TurnToLaterPattern(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    const auto* later = static_cast<const LaterPattern*>(data);
    const GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // Buffers without a timestamp, or earlier than the switch time, pass unchanged and the probe
    // stays installed.
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer) || GST_BUFFER_PTS(buffer) < later->at) return GST_PAD_PROBE_OK;
    GstElement* source = gst_pad_get_parent_element(pad);
    if (source) {
        gst_util_set_object_arg(G_OBJECT(source), "pattern", later->pattern.c_str());
        gst_object_unref(source);
    }
    // Removing the probe after the first switch keeps it from firing again. Removal also runs the
    // destroy notify given in AddLaterPattern, which frees the LaterPattern.
    return GST_PAD_PROBE_REMOVE;
}

void AddLaterPattern(GstElement* source, const std::string& pattern, int ms) {
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (!pad) return;
    // The switch time is in nanoseconds of running time; 2000 ms becomes 2,000,000,000.
    auto* later = new LaterPattern{pattern, static_cast<GstClockTime>(ms) * GST_MSECOND};
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &TurnToLaterPattern, later,
                      [](gpointer data) { delete static_cast<LaterPattern*>(data); });
    gst_object_unref(pad);
}

}  // namespace

// A bin whose change from NULL to READY takes its time, as a device that is slow to
// open does in v4l2src's.
struct KavornSlowBin {
    // GstBin must be the first member so that the reinterpret_casts between GstElement and
    // KavornSlowBin are valid.
    GstBin parent;
    int openMs;
};
struct KavornSlowBinClass {
    GstBinClass parent;
};

G_DEFINE_TYPE(KavornSlowBin, kavorn_slow_bin, GST_TYPE_BIN)

static GstStateChangeReturn kavorn_slow_bin_change_state(GstElement* element, GstStateChange transition) {
    // The sleep blocks whichever thread drives the state change, imitating a slow device open. The
    // state change is then chained to GstBin so the children still change state.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY)
        std::this_thread::sleep_for(std::chrono::milliseconds(reinterpret_cast<KavornSlowBin*>(element)->openMs));
    return GST_ELEMENT_CLASS(kavorn_slow_bin_parent_class)->change_state(element, transition);
}

static void kavorn_slow_bin_class_init(KavornSlowBinClass* type) {
    GST_ELEMENT_CLASS(type)->change_state = &kavorn_slow_bin_change_state;
}

static void kavorn_slow_bin_init(KavornSlowBin* bin) { bin->openMs = 0; }

namespace {

// The source inside a slow bin, with the source's pad as the bin's.
GstElement* SlowToOpen(GstElement* source, int openMs) {
    // gst_bin_add takes the source's reference. The ghost pad lets the wrapped bin be linked
    // exactly as the bare source would be.
    auto* bin = static_cast<GstElement*>(g_object_new(kavorn_slow_bin_get_type(), nullptr));
    reinterpret_cast<KavornSlowBin*>(bin)->openMs = openMs;
    gst_bin_add(GST_BIN(bin), source);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
}

}  // namespace

TestPatternCapture::TestPatternCapture(std::vector<Node> nodes) : m_nodes(std::move(nodes)) {}

TestPatternCapture::~TestPatternCapture() {
    // Releases the references gst_bin_get_by_name handed out in CreateSource.
    for (const Running& r : m_running) gst_object_unref(r.source);
}

TestPatternCapture::Node TestPatternCapture::Device(const std::string& path, const std::string& nameUtf8,
                                                    const std::string& pattern, int analogInputs) {
    Node node;
    node.probed.api = "v4l2";
    node.probed.path = path;
    node.probed.name = nameUtf8;
    node.probed.deviceCaps = ProbedDevice::kVideoCapture;
    // Zero or negative inputs gives a single camera input with no standards. N inputs gives
    // Composite1 to CompositeN, each with the same standards mask.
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

// "Cam,ball>snow@500,4,2000;X" yields /dev/video0 with four inputs, a 2000 ms open delay and a
// switch to snow at 500 ms, plus a metadata node /dev/video1. "X" has one field, so it is skipped
// without taking a number. Each accepted entry advances the path number by two.
std::vector<TestPatternCapture::Node> TestPatternCapture::FromSpec(const std::string& spec) {
    std::vector<Node> nodes;
    int number = 0;
    for (const std::string& entry : Split(spec, ';')) {
        const std::vector<std::string> fields = Split(entry, ',');
        std::string pattern, later;
        int laterMs = 0;
        if (fields.size() < 2 || fields.size() > 4 || fields[0].empty() || !ReadPattern(fields[1], pattern, later, laterMs))
            continue;
        int inputs = 0;
        if (fields.size() >= 3) {
            // Two digits caps the analog inputs at 99.
            if (!Digits(fields[2], 2)) continue;
            inputs = std::stoi(fields[2]);
        }
        int openMs = 0;
        if (fields.size() == 4) {
            if (!Digits(fields[3], 5) || std::stoi(fields[3]) > kMostOpenMs) continue;
            openMs = std::stoi(fields[3]);
        }
        nodes.push_back(Device(StrFormat("/dev/video%d", number), fields[0], pattern, inputs));
        nodes.back().openMs = openMs;
        nodes.back().laterPattern = later;
        nodes.back().laterMs = laterMs;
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
    std::string pattern, later;
    int laterMs = 0;
    int fps = 15;
    int openMs = 0;
    {
        std::lock_guard lock(m_mutex);
        // If several nodes share the path, the last one wins. Every attempt is logged in m_opened,
        // including those that fail below, so tests can see what was asked for.
        for (const Node& n : m_nodes)
            if (n.probed.path == target.device.path) {
                pattern = n.pattern;
                later = n.laterPattern;
                laterMs = n.laterMs;
                fps = n.fps;
                openMs = n.openMs;
            }
        m_opened.push_back({target.device.path, target.input, width, height});
    }
    if (!KnownPattern(pattern)) {
        error = "no such device";
        return nullptr;
    }
    if (!InitGstreamer(error)) return nullptr;
    // is-live makes frames arrive at the given rate. The caps fix the format, size and rate the
    // downstream pipeline negotiates against.
    const std::string description =
        StrFormat("videotestsrc name=pattern pattern=%s is-live=true ! capsfilter caps=\"video/x-raw,format=YUY2,width=%d,height=%d,framerate=%d/1\"",
                  pattern.c_str(), width, height, fps);
    GError* err = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &err);
    // The parse error text is kept even when a bin is still returned.
    if (err) {
        error = err->message;
        g_error_free(err);
    }
    if (bin) {
        // The named source is remembered with the reference gst_bin_get_by_name returns, so
        // SetPattern can reach it while it runs.
        if (GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "pattern")) {
            if (KnownPattern(later)) AddLaterPattern(source, later, laterMs);
            std::lock_guard lock(m_mutex);
            m_running.push_back({target.device.path, source});
        }
    }
    return bin && openMs > 0 ? SlowToOpen(bin, openMs) : bin;
}

void TestPatternCapture::SetPattern(const std::string& path, const std::string& pattern) {
    std::lock_guard lock(m_mutex);
    for (Node& n : m_nodes)
        if (n.probed.path == path) n.pattern = pattern;
    // The node is updated even with an unknown name, so its later CreateSource fails. Only known
    // names reach running sources.
    if (!KnownPattern(pattern)) return;
    for (const Running& r : m_running)
        if (r.path == path) gst_util_set_object_arg(G_OBJECT(r.source), "pattern", pattern.c_str());
}
