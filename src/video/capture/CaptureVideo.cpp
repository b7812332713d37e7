#include "video/capture/CaptureVideo.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "platform/GstInit.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/capture/CaptureDevices.h"
#include "video/network/CameraStreamSink.h"
#include "video/network/CamSlotTable.h"
#include "video/picture/PixelPool.h"
#include "video/screens/ScreenState.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <new>

namespace {

constexpr int kMinArea = 10;  // smallest picture area drawn into, both ways

void Log(const std::string& text) {
    if (theLog.Exists()) theLog->Write(text);
}

// A failure of the start: logged, and shown as a box where the set shows one.
void Report(const std::string& text, bool box) {
    Log(text);
    if (box) UserNotices().PostMessageBox(text, NoticeIcon::Error);
}

// The pixels of a mapped frame.
struct MappedFrame {
    GstVideoFrame frame{};
    bool mapped = false;

    explicit MappedFrame(GstSample* sample) {
        GstVideoInfo info;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        mapped = caps && buffer && gst_video_info_from_caps(&info, caps) &&
                 GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGR &&
                 gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ);
    }
    ~MappedFrame() {
        if (mapped) gst_video_frame_unmap(&frame);
    }
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    CapturedFrame View() const {
        CapturedFrame v;
        if (!mapped) return v;
        v.data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        v.width = GST_VIDEO_FRAME_WIDTH(&frame);
        v.height = GST_VIDEO_FRAME_HEIGHT(&frame);
        v.stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
        return v;
    }
};

// The shown picture of a frame: every factor-th pixel of every factor-th row, with the
// largest factor of 1, 2, 4 and 8 that still covers the area.
std::shared_ptr<ScreenPicture> ScaledPicture(const CapturedFrame& f, ScreenSize area) {
    int factor = 1;
    while (factor < 8 && f.width / (factor * 2) >= area.width && f.height / (factor * 2) >= area.height) factor *= 2;
    auto picture = std::make_shared<ScreenPicture>();
    picture->width = f.width / factor;
    picture->height = f.height / factor;
    picture->stride = picture->width * 4;
    picture->imageWidth = f.width;
    picture->imageHeight = f.height;
    try {
        picture->pixels = PixelPool::Acquire(static_cast<std::size_t>(picture->width) * picture->height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::uint32_t* out = picture->pixels.get();
    for (int y = 0; y < picture->height; ++y) {
        const std::uint8_t* in = f.data + static_cast<std::size_t>(y) * factor * f.stride;
        for (int x = 0; x < picture->width; ++x, in += 3 * factor)
            *out++ = 0xFF000000u | (std::uint32_t(in[2]) << 16) | (std::uint32_t(in[1]) << 8) | in[0];
    }
    return picture;
}

}  // namespace

// What GStreamer calls back, on its streaming threads.
struct CaptureCallbacks {
    static GstFlowReturn NewSample(GstAppSink* sink, gpointer self) {
        if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
            auto* reader = static_cast<CCaptureVideo*>(self);
            reader->TakeSample(sample);
            reader->ShowInScreen(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }

    // Links the decoder's video pad to the converter (source ! decodebin ! videoconvert
    // ! BGR ! appsink: JPEG from the device is decoded, raw video passes).
    static void DecodedPad(GstElement*, GstPad* pad, gpointer convert) {
        GstPad* sinkPad = gst_element_get_static_pad(static_cast<GstElement*>(convert), "sink");
        if (!gst_pad_is_linked(sinkPad)) gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
    }

    static GstBusSyncReply BusMessage(GstBus*, GstMessage* message, gpointer self) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            static_cast<CCaptureVideo*>(self)->OnPipelineError(error ? error->message : "error");
            if (error) g_error_free(error);
        }
        return GST_BUS_DROP;  // nothing else waits for the pipeline's messages
    }
};

CCaptureVideo::Size CCaptureVideo::FrameSize(int frameSize) {
    if (frameSize == 0) return {640, 480};
    if (frameSize == 2) return {160, 120};
    return {320, 240};
}

CCaptureVideo::CCaptureVideo() = default;

CCaptureVideo::~CCaptureVideo() { Stop(); }

int CCaptureVideo::Init(int screen, TimerControl timer) {
    m_screen = screen >= 0 && screen < kLiveScreenCount ? screen : -1;
    m_timer = std::move(timer);
    m_set = GraphSet::Card;
    return 0;
}

void CCaptureVideo::SetTimer(int periodMs) {
    if (m_timerPeriod == periodMs) return;
    m_timerPeriod = periodMs;
    if (m_timer) m_timer(periodMs);
}

std::uint64_t CCaptureVideo::FramesDelivered() const {
    std::lock_guard lock(m_sampleMutex);
    return m_delivered;
}

bool CCaptureVideo::WaitWritten(std::chrono::milliseconds timeout) { return !m_writer || m_writer->WaitIdle(timeout); }

int CCaptureVideo::Start(GraphSet set, const StartArgs& args) {
    Stop();  // the other set, or an earlier start
    m_set = set;
    m_args = args;
    m_errorLogged = false;

    const std::vector<CaptureDevice> table = CaptureDevices::Table();
    if (table.empty()) {
        Log("No video capture device was detected.");
        return 1;
    }
    const std::optional<CaptureTarget> target = set == GraphSet::Card
                                                    ? FindCardInput(table, args.deviceName, args.input)
                                                    : FindNthDevice(table, args.deviceName, args.input);
    if (!target || !BuildPipeline(set, *target, FrameSize(args.frameSize))) return 1;

    CAnalogRecorder::Setup setup = args.recording;
    const int rate = setup.recordRate;
    if (rate <= 0 || setup.recordMode == 0 || !g_CamSlot.Exists() || !CCamSlotTable::IsIndex(args.slot)) return 0;
    setup.deviceLabel = StrFormat("%s_%d", args.deviceName.c_str(), args.input);
    CAMSLOT& slot = (*g_CamSlot)[args.slot];
    m_writer = std::make_unique<CAnalogFrameWriter>(slot, CAnalogRecorder::WriterQueueLimit(setup));
    m_recorder = std::make_unique<CAnalogRecorder>(slot, setup, *m_writer);
    SetTimer(1000 / rate);
    return 0;
}

bool CCaptureVideo::BuildPipeline(GraphSet set, const CaptureTarget& target, Size size) {
    const bool card = set == GraphSet::Card;
    std::string error;
    if (!InitGstreamer(error)) {
        Report(card ? StrFormat("CCaptureVideo: Failed to get video interfaces!  hr=0x%x", 1) : "Failed to get video interfaces!",
               card);
        return false;
    }
    GstElement* source = CaptureDevices::Backend()->CreateSource(target, size.width, size.height, error);
    if (!source) {
        Report(StrFormat("CCaptureVideo: Couldn't add the capture filter to the graph!  hr=0x%x", 1), true);
        if (!error.empty()) Log("CCaptureVideo: " + error);
        return false;
    }
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    if (!decode || !convert || !format || !sink || !pipeline) {
        for (GstElement* e : {source, decode, convert, format, sink, pipeline})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        Report(card ? StrFormat("CCaptureVideo: Failed to get video interfaces!  hr=0x%x", 1) : "Failed to get video interfaces!",
               card);
        return false;
    }
    GstCaps* bgr = gst_caps_from_string("video/x-raw,format=BGR");
    g_object_set(format, "caps", bgr, nullptr);
    gst_caps_unref(bgr);
    // Only the newest frame is kept; the frames come as fast as the device sends them.
    g_object_set(sink, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, decode, convert, format, sink, nullptr);
    // The decoder's pad appears once it knows what the device sends.
    g_signal_connect(decode, "pad-added", G_CALLBACK(&CaptureCallbacks::DecodedPad), convert);
    if (!gst_element_link(source, decode) || !gst_element_link_many(convert, format, sink, nullptr)) {
        gst_object_unref(pipeline);
        Report(StrFormat("CCaptureVideo: Couldn't render the video capture stream  hr=0x%x", 1), true);
        return false;
    }
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &CaptureCallbacks::NewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &CaptureCallbacks::BusMessage, this, nullptr);
    gst_object_unref(bus);

    m_pipeline = pipeline;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        ClosePipeline();
        Report(card ? StrFormat("CCaptureVideo: Couldn't run the graph!  hr=0x%x", 1) : "Couldn't run the graph!", card);
        return false;
    }
    return true;
}

void CCaptureVideo::ClosePipeline() {
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);  // joins the streaming threads
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }
    std::lock_guard lock(m_sampleMutex);
    if (m_latest) gst_sample_unref(m_latest);
    m_latest = nullptr;
    m_overlay.clear();
}

void CCaptureVideo::Stop() {
    SetTimer(0);
    ClosePipeline();
    m_recorder.reset();
    // What waits is written on the writer's own threads; the window goes on.
    CAnalogFrameWriter::Retire(std::move(m_writer));
    if (m_screen >= 0) g_ViewSlot[static_cast<std::size_t>(m_screen)].Clear();
}

void CCaptureVideo::TakeSample(GstSample* sample) {
    std::lock_guard lock(m_sampleMutex);
    if (m_latest) gst_sample_unref(m_latest);
    m_latest = gst_sample_ref(sample);
    ++m_delivered;
}

void CCaptureVideo::ShowInScreen(GstSample* sample) {
    if (m_screen < 0 || g_Settings.g_bPageChanging.load(std::memory_order_acquire)) return;
    if (!CameraStreamSink::FrameTest(m_screen)) return;
    ScreenState& screen = g_ViewSlot[static_cast<std::size_t>(m_screen)];
    const ScreenSize area = screen.PictureArea();
    if (area.width < kMinArea || area.height < kMinArea) return;
    const MappedFrame mapped(sample);
    if (!mapped.mapped) return;
    std::shared_ptr<ScreenPicture> picture = ScaledPicture(mapped.View(), area);
    if (!picture) return;
    {
        std::lock_guard lock(m_sampleMutex);
        picture->overlay.frameText = m_overlay;
    }
    screen.Show(std::move(picture));
}

void CCaptureVideo::OnPipelineError(const std::string& text) {
    if (!m_errorLogged.exchange(true)) Log("CCaptureVideo: " + text);
    // The tile shows the connection error from now on.
    if (g_CamSlot.Exists() && CCamSlotTable::IsIndex(m_args.slot)) (*g_CamSlot)[m_args.slot].connectError.store(1);
    if (m_screen >= 0) g_ViewSlot[static_cast<std::size_t>(m_screen)].RequestRepaint();
}

void CCaptureVideo::OnTimer() {
    if (!m_recorder) return;
    GstSample* sample = nullptr;
    {
        std::lock_guard lock(m_sampleMutex);
        if (m_latest && m_delivered != m_ticked) {
            sample = gst_sample_ref(m_latest);
            m_ticked = m_delivered;
        }
    }
    CAnalogRecorder::TickResult result;
    {
        std::unique_ptr<MappedFrame> mapped;
        CapturedFrame frame;
        if (sample) {
            mapped = std::make_unique<MappedFrame>(sample);
            frame = mapped->View();
        }
        result = m_recorder->OnTimer(frame.data ? &frame : nullptr);
    }
    if (sample) gst_sample_unref(sample);
    {
        std::lock_guard lock(m_sampleMutex);
        m_overlay = m_recorder->OverlayText();
    }
    if (result == CAnalogRecorder::TickResult::OutOfMemory) {
        const std::string text = Mb("メモリが不足しています。");
        UserNotices().PostMessageBox(text, NoticeIcon::Error);
        Log("CCaptureVideo: " + text);
        SetTimer(0);
    }
}
