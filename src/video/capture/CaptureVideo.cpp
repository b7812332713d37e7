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

#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

// A start thread's end: joined by the next start or at exit. Never destroyed, since a
// reader may be stopped while the process ends.
struct StartRegistry {
    struct Entry {
        std::shared_ptr<std::atomic<bool>> done;
        std::thread thread;
    };
    std::mutex mutex;
    std::list<Entry> entries;
};

StartRegistry& Starts() {
    static auto* starts = new StartRegistry;
    return *starts;
}

void Launch(std::function<void()> run) {
    StartRegistry& starts = Starts();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(starts.mutex);
    for (auto it = starts.entries.begin(); it != starts.entries.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = starts.entries.erase(it);
        } else {
            ++it;
        }
    }
    starts.entries.push_back({done, std::thread([run = std::move(run), done] {
                                  run();
                                  done->store(true);
                              })});
}

}  // namespace

// What a pipeline's callbacks share with their reader, on GStreamer's threads: the
// screen and slot they show in, the newest sample, and the stop after which they draw
// and mark nothing (the screen and the slot may belong to another camera by then).
struct CaptureFeed {
    int screen = -1;
    int slot = 0;
    std::mutex mutex;  // guards the fields below
    GstSample* latest = nullptr;
    std::uint64_t delivered = 0;
    std::string overlay;
    bool stopped = false;
    bool errorLogged = false;

    CaptureFeed(int screen_, int slot_) : screen(screen_), slot(slot_) {}
    ~CaptureFeed() {
        if (latest) gst_sample_unref(latest);
    }
    CaptureFeed(const CaptureFeed&) = delete;
    CaptureFeed& operator=(const CaptureFeed&) = delete;

    void Stop() {
        std::lock_guard lock(mutex);
        stopped = true;
        if (latest) gst_sample_unref(latest);
        latest = nullptr;
        overlay.clear();
    }

    void Take(GstSample* sample) {
        std::lock_guard lock(mutex);
        if (stopped) return;
        if (latest) gst_sample_unref(latest);
        latest = gst_sample_ref(sample);
        ++delivered;
    }

    void Show(GstSample* sample) {
        if (screen < 0 || g_Settings.g_bPageChanging.load(std::memory_order_acquire)) return;
        if (!CameraStreamSink::FrameTest(screen)) return;
        ScreenState& state = g_ViewSlot[static_cast<std::size_t>(screen)];
        const ScreenSize area = state.PictureArea();
        if (area.width < kMinArea || area.height < kMinArea) return;
        const MappedFrame mapped(sample);
        if (!mapped.mapped) return;
        std::shared_ptr<ScreenPicture> picture = ScaledPicture(mapped.View(), area);
        if (!picture) return;
        std::lock_guard lock(mutex);
        if (stopped) return;
        picture->overlay.frameText = overlay;
        state.Show(std::move(picture));
    }

    void Error(const std::string& text) {
        std::lock_guard lock(mutex);
        if (stopped) return;
        if (!errorLogged) Log("CCaptureVideo: " + text);
        errorLogged = true;
        // The tile shows the connection error from now on.
        if (g_CamSlot.Exists() && CCamSlotTable::IsIndex(slot)) (*g_CamSlot)[slot].connectError.store(1);
        if (screen >= 0) g_ViewSlot[static_cast<std::size_t>(screen)].RequestRepaint();
    }
};

namespace {

// The feed as the pipeline's callbacks hold it: one reference each, dropped by GStreamer.
gpointer FeedReference(const std::shared_ptr<CaptureFeed>& feed) { return new std::shared_ptr<CaptureFeed>(feed); }
void DropFeedReference(gpointer reference) { delete static_cast<std::shared_ptr<CaptureFeed>*>(reference); }
CaptureFeed& FeedOf(gpointer reference) { return **static_cast<std::shared_ptr<CaptureFeed>*>(reference); }

// What GStreamer calls back, on its streaming threads.
GstFlowReturn NewSample(GstAppSink* sink, gpointer feed) {
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        FeedOf(feed).Take(sample);
        FeedOf(feed).Show(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

// Links the decoder's video pad to the converter (source ! decodebin ! videoconvert
// ! BGR ! appsink: JPEG from the device is decoded, raw video passes).
void DecodedPad(GstElement*, GstPad* pad, gpointer convert) {
    GstPad* sinkPad = gst_element_get_static_pad(static_cast<GstElement*>(convert), "sink");
    if (!gst_pad_is_linked(sinkPad)) gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

GstBusSyncReply BusMessage(GstBus*, GstMessage* message, gpointer feed) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        FeedOf(feed).Error(error ? error->message : "error");
        if (error) g_error_free(error);
    }
    return GST_BUS_DROP;  // nothing else waits for the pipeline's messages
}

// Ends a pipeline: joins its streaming threads and lets go of the feed.
void ClosePipeline(GstElement* pipeline) {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
}

// The pipeline of a target, running; nullptr after a failure, which is logged (and
// shown where set A shows it). Any thread.
GstElement* BuildPipeline(CCaptureVideo::GraphSet set, const CaptureTarget& target, CCaptureVideo::Size size,
                          const std::shared_ptr<CaptureFeed>& feed) {
    const bool card = set == CCaptureVideo::GraphSet::Card;
    std::string error;
    if (!InitGstreamer(error)) {
        Report(card ? StrFormat("CCaptureVideo: Failed to get video interfaces!  hr=0x%x", 1) : "Failed to get video interfaces!",
               card);
        return nullptr;
    }
    GstElement* source = CaptureDevices::Backend()->CreateSource(target, size.width, size.height, error);
    if (!source) {
        Report(StrFormat("CCaptureVideo: Couldn't add the capture filter to the graph!  hr=0x%x", 1), true);
        if (!error.empty()) Log("CCaptureVideo: " + error);
        return nullptr;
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
        return nullptr;
    }
    GstCaps* bgr = gst_caps_from_string("video/x-raw,format=BGR");
    g_object_set(format, "caps", bgr, nullptr);
    gst_caps_unref(bgr);
    // Only the newest frame is kept; the frames come as fast as the device sends them.
    g_object_set(sink, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, decode, convert, format, sink, nullptr);
    // The decoder's pad appears once it knows what the device sends.
    g_signal_connect(decode, "pad-added", G_CALLBACK(&DecodedPad), convert);
    if (!gst_element_link(source, decode) || !gst_element_link_many(convert, format, sink, nullptr)) {
        gst_object_unref(pipeline);
        Report(StrFormat("CCaptureVideo: Couldn't render the video capture stream  hr=0x%x", 1), true);
        return nullptr;
    }
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &NewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, FeedReference(feed), &DropFeedReference);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &BusMessage, FeedReference(feed), &DropFeedReference);
    gst_object_unref(bus);

    // A device may take its time to open here.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        ClosePipeline(pipeline);
        Report(card ? StrFormat("CCaptureVideo: Couldn't run the graph!  hr=0x%x", 1) : "Couldn't run the graph!", card);
        return nullptr;
    }
    return pipeline;
}

// The set's pipeline for the camera of args among the devices of table; nullptr after
// a failure. Any thread.
GstElement* OpenPipeline(CCaptureVideo::GraphSet set, const std::vector<CaptureDevice>& table,
                         const CCaptureVideo::StartArgs& args, const std::shared_ptr<CaptureFeed>& feed) {
    if (table.empty()) {
        Log("No video capture device was detected.");
        return nullptr;
    }
    const std::optional<CaptureTarget> target = set == CCaptureVideo::GraphSet::Card
                                                    ? FindCardInput(table, args.deviceName, args.input)
                                                    : FindNthDevice(table, args.deviceName, args.input);
    return target ? BuildPipeline(set, *target, CCaptureVideo::FrameSize(args.frameSize), feed) : nullptr;
}

}  // namespace

// A start in the background. The start thread hands its pipeline over under the mutex;
// whoever takes it (the reader, Stop, or the thread itself after a Stop) closes it.
struct CCaptureVideo::StartJob {
    StartArgs args;
    std::shared_ptr<CaptureFeed> feed;
    StartDone done;
    CCaptureVideo* reader = nullptr;  // user-interface thread; nullptr once dropped

    std::mutex mutex;  // guards the fields below
    bool dropped = false;
    GstElement* pipeline = nullptr;
    StartOutcome outcome;

    ~StartJob() {
        if (pipeline) ClosePipeline(pipeline);
    }

    // On the start thread.
    void Run() {
        const std::vector<CaptureDevice> table = CaptureDevices::Table();
        StartOutcome result;
        GstElement* opened = nullptr;
        for (GraphSet set : {GraphSet::Card, GraphSet::ByName}) {
            if (Dropped()) break;
            if ((opened = OpenPipeline(set, table, args, feed))) {
                result.running = true;
                result.set = set;
                break;
            }
            if (set == GraphSet::Card) result.cardFailed = true;
        }
        {
            std::lock_guard lock(mutex);
            if (!dropped) {
                pipeline = opened;
                outcome = result;
                opened = nullptr;
            }
        }
        if (opened) ClosePipeline(opened);  // stopped meanwhile
    }

    bool Dropped() {
        std::lock_guard lock(mutex);
        return dropped;
    }
    // The pipeline, once; after Drop the thread keeps what it opens to itself.
    GstElement* TakePipeline(bool drop) {
        std::lock_guard lock(mutex);
        if (drop) dropped = true;
        return std::exchange(pipeline, nullptr);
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
    if (!m_feed) return 0;
    std::lock_guard lock(m_feed->mutex);
    return m_feed->delivered;
}

bool CCaptureVideo::WaitWritten(std::chrono::milliseconds timeout) { return !m_writer || m_writer->WaitIdle(timeout); }

void CCaptureVideo::Begin(const StartArgs& args) {
    Stop();  // the other set, or an earlier start
    m_args = args;
    m_ticked = 0;
    m_feed = std::make_shared<CaptureFeed>(m_screen, args.slot);
}

int CCaptureVideo::Start(GraphSet set, const StartArgs& args) {
    Begin(args);
    m_set = set;
    GstElement* pipeline = OpenPipeline(set, CaptureDevices::Table(), args, m_feed);
    if (!pipeline) return 1;
    Adopt(pipeline, set);
    return 0;
}

void CCaptureVideo::StartInBackground(const StartArgs& args, StartDone done) {
    Begin(args);
    auto job = std::make_shared<StartJob>();
    job->args = args;
    job->feed = m_feed;
    job->done = std::move(done);
    job->reader = this;
    m_start = job;
    Launch([job] {
        job->Run();
        if (job->Dropped()) return;
        UserNotices().PostCall([job] {
            if (job->reader) job->reader->FinishStart(*job);
        });
    });
}

void CCaptureVideo::FinishStart(StartJob& job) {
    GstElement* pipeline = job.TakePipeline(false);
    const StartOutcome outcome = job.outcome;
    const StartDone done = std::move(job.done);
    job.reader = nullptr;
    m_start.reset();
    m_set = outcome.set;
    if (pipeline) Adopt(pipeline, outcome.set);
    if (done) done(outcome);
}

void CCaptureVideo::Adopt(GstElement* pipeline, GraphSet set) {
    m_pipeline = pipeline;
    m_set = set;
    CAnalogRecorder::Setup setup = m_args.recording;
    const int rate = setup.recordRate;
    if (rate <= 0 || setup.recordMode == 0 || !g_CamSlot.Exists() || !CCamSlotTable::IsIndex(m_args.slot)) return;
    setup.deviceLabel = StrFormat("%s_%d", m_args.deviceName.c_str(), m_args.input);
    CAMSLOT& slot = (*g_CamSlot)[m_args.slot];
    m_writer = std::make_unique<CAnalogFrameWriter>(slot, CAnalogRecorder::WriterQueueLimit(setup));
    m_recorder = std::make_unique<CAnalogRecorder>(slot, setup, *m_writer);
    SetTimer(1000 / rate);
}

void CCaptureVideo::Stop() {
    if (m_start) {
        // The device may still be opening: the start thread closes what it opens.
        m_start->reader = nullptr;
        if (GstElement* opened = m_start->TakePipeline(true)) ClosePipeline(opened);
        m_start.reset();
    }
    if (m_feed) m_feed->Stop();  // nothing is drawn from here on
    SetTimer(0);
    if (m_pipeline) ClosePipeline(m_pipeline);  // joins the streaming threads
    m_pipeline = nullptr;
    m_recorder.reset();
    // What waits is written on the writer's own threads; the window goes on.
    CAnalogFrameWriter::Retire(std::move(m_writer));
    if (m_screen >= 0) g_ViewSlot[static_cast<std::size_t>(m_screen)].Clear();
}

int CCaptureVideo::EndStarts(std::chrono::steady_clock::time_point deadline) {
    std::list<StartRegistry::Entry> entries;
    {
        std::lock_guard lock(Starts().mutex);
        entries.swap(Starts().entries);
    }
    int joined = 0;
    for (auto it = entries.begin(); it != entries.end();) {
        while (!it->done->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (it->done->load()) {
            it->thread.join();
            it = entries.erase(it);
            ++joined;
        } else {
            ++it;
        }
    }
    if (!entries.empty()) {
        // Devices that have not answered: their threads stay registered and run on.
        Log(StrFormat("CCaptureVideo: %d device starts did not end within the stop's wait", static_cast<int>(entries.size())));
        std::lock_guard lock(Starts().mutex);
        Starts().entries.splice(Starts().entries.end(), entries);
    }
    return joined;
}

int CCaptureVideo::StartThreads() {
    std::lock_guard lock(Starts().mutex);
    return static_cast<int>(Starts().entries.size());
}

void CCaptureVideo::OnTimer() {
    if (!m_recorder || !m_feed) return;
    GstSample* sample = nullptr;
    {
        std::lock_guard lock(m_feed->mutex);
        if (m_feed->latest && m_feed->delivered != m_ticked) {
            sample = gst_sample_ref(m_feed->latest);
            m_ticked = m_feed->delivered;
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
        std::lock_guard lock(m_feed->mutex);
        m_feed->overlay = m_recorder->OverlayText();
    }
    if (result == CAnalogRecorder::TickResult::OutOfMemory) {
        const std::string text = Mb("メモリが不足しています。");
        UserNotices().PostMessageBox(text, NoticeIcon::Error);
        Log("CCaptureVideo: " + text);
        SetTimer(0);
    }
}
