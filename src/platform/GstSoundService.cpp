/*
 * Plays sounds on one worker thread. PlayFile and Beep hand a single request to Run through
 * m_request under m_mutex, and are refused while a sound is busy. For each request the worker
 * builds a GStreamer pipeline and plays it to end of stream or error, polling the bus in 100 ms
 * steps so that Stop can cut it short. It then tears the pipeline down and clears m_busy. Missing
 * files are logged once per path up to a cap; output failures are logged once until a sound
 * completes.
 */
#include "platform/GstSoundService.h"

#include "platform/GstInit.h"
#include "platform/TextCodec.h"

#include <gst/gst.h>

#include <sys/stat.h>

namespace {

// After this many distinct missing paths are remembered, new ones are no longer logged, which
// keeps the set bounded.
constexpr std::size_t kMissingLogLimit = 100;
// One bus wait; the stop request is looked at between waits.
constexpr GstClockTime kBusStep = 100 * GST_MSECOND;
// The beep: about 0.2 s of a 880 Hz tone.
constexpr const char* kBeepSource = "audiotestsrc wave=sine freq=880 volume=0.5 num-buffers=9 ! audioconvert ! audioresample";

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

GstElement* MakeSink(const std::string& description, std::string& error) {
    if (description.empty()) {
        GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
        if (!sink) error = "no autoaudiosink element";
        return sink;
    }
    GError* err = nullptr;
    // TRUE asks for ghost pads, so the bin's unlinked pad is exposed and playbin can link to it as
    // its audio sink.
    GstElement* sink = gst_parse_bin_from_description(description.c_str(), TRUE, &err);
    if (err) {
        error = err->message;
        g_error_free(err);
    }
    return sink;
}

// Builds the pipeline of one request; nullptr with error set when it cannot be made.
GstElement* MakePipeline(bool beep, const std::string& path, const std::string& sinkDescription, std::string& error) {
    if (beep) {
        // The beep is parsed as one launch line, with the sink description appended as text.
        const std::string sink = sinkDescription.empty() ? "autoaudiosink" : sinkDescription;
        GError* err = nullptr;
        GstElement* pipeline = gst_parse_launch((std::string(kBeepSource) + " ! " + sink).c_str(), &err);
        if (err) {
            error = err->message;
            g_error_free(err);
            // gst_parse_launch can return a partly built pipeline together with an error; that
            // pipeline is released here.
            if (pipeline) gst_object_unref(pipeline);
            return nullptr;
        }
        return pipeline;
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        error = "no playbin element";
        return nullptr;
    }
    GError* err = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &err);
    if (!uri) {
        error = err ? err->message : "no URI for the file";
        if (err) g_error_free(err);
        gst_object_unref(playbin);
        return nullptr;
    }
    GstElement* sink = MakeSink(sinkDescription, error);
    if (!sink) {
        g_free(uri);
        gst_object_unref(playbin);
        return nullptr;
    }
    // Audio only: a file with a picture track must not open a window.
    g_object_set(playbin, "uri", uri, "audio-sink", sink, "video-sink", gst_element_factory_make("fakesink", nullptr),
                 nullptr);
    g_free(uri);
    return playbin;
}

}  // namespace

GstSoundService::GstSoundService(LogFn log, std::string sink) : m_log(std::move(log)), m_sink(std::move(sink)) {
    // The thread starts in the body, after every member has been initialised, because Run reads
    // them right away.
    m_thread = std::thread([this] { Run(); });
}

GstSoundService::~GstSoundService() { Stop(); }

void GstSoundService::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wakeup.notify_all();
    // The joinable check makes a second Stop, such as the destructor after an explicit Stop, skip
    // the join.
    if (m_thread.joinable()) m_thread.join();
}

bool GstSoundService::PlayFile(const std::string& path) {
    if (!IsRegularFile(path)) {
        bool report = false;
        {
            std::lock_guard lock(m_mutex);
            // insert reports whether the path is new, so each missing path is logged only once.
            if (m_missingLogged.size() < kMissingLogLimit) report = m_missingLogged.insert(path).second;
        }
        if (report && m_log) m_log("SoundService: sound file not found [" + TextCodec::FromFsName(path) + "]");
        return false;
    }
    return Submit(Request{false, path});
}

bool GstSoundService::Beep() { return Submit(Request{true, {}}); }

bool GstSoundService::Playing() const {
    std::lock_guard lock(m_mutex);
    return m_busy;
}

bool GstSoundService::Submit(Request request) {
    {
        std::lock_guard lock(m_mutex);
        // m_busy stays true from here until the worker has finished PlayOne, so a second sound is
        // refused rather than queued.
        if (m_busy || m_stopping) return false;
        m_busy = true;
        m_pending = true;
        m_request = std::move(request);
    }
    m_wakeup.notify_all();
    return true;
}

void GstSoundService::Run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            // The predicate covers spurious wakeups and a notify that came before the wait began.
            m_wakeup.wait(lock, [this] { return m_pending || m_stopping; });
            // Stopping takes precedence over a pending request, which is then dropped unplayed.
            if (m_stopping) return;
            m_pending = false;
            // The request is copied under the lock so that PlayOne can run without holding it.
            request = m_request;
        }
        PlayOne(request);
        std::lock_guard lock(m_mutex);
        // Cleared only after PlayOne returns, so Playing stays true for the whole sound.
        m_busy = false;
    }
}

void GstSoundService::PlayOne(const Request& request) {
    // The label used in failure messages: the path, or "beep".
    const std::string what = request.beep ? std::string("beep") : request.path;
    std::string error;
    if (!InitGstreamer(error)) return ReportFailure(what, error);
    GstElement* pipeline = MakePipeline(request.beep, request.path, m_sink, error);
    if (!pipeline) return ReportFailure(what, error);

    bool played = false;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        error = "the audio output does not start";
    } else {
        GstBus* bus = gst_element_get_bus(pipeline);
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                // Checked between bus waits, so Stop ends a playing sound within about one 100 ms
                // step.
                if (m_stopping) break;
            }
            GstMessage* message =
                gst_bus_timed_pop_filtered(bus, kBusStep, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
            // A timeout brings no message; the loop goes back to check for a stop.
            if (!message) continue;
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                played = true;
            } else {
                GError* err = nullptr;
                gst_message_parse_error(message, &err, nullptr);
                error = err ? err->message : "playback error";
                if (err) g_error_free(err);
            }
            gst_message_unref(message);
            break;
        }
        gst_object_unref(bus);
    }
    // The pipeline is moved to the NULL state before its last reference is dropped, which releases
    // the audio output.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // A completed sound re-arms the output-failure report.
    if (played) {
        std::lock_guard lock(m_mutex);
        m_outputFailureLogged = false;
    } else if (!error.empty()) {
        ReportFailure(what, error);
    }
}

void GstSoundService::ReportFailure(const std::string& what, const std::string& detail) {
    {
        std::lock_guard lock(m_mutex);
        // Only the first failure is logged until a sound plays through.
        if (m_outputFailureLogged) return;
        m_outputFailureLogged = true;
    }
    // The library's message goes through the same conversion as the path before it reaches the
    // log.
    if (m_log) m_log("SoundService: cannot play [" + TextCodec::FromFsName(what) + "] (" + TextCodec::FromFsName(detail) + ")");
}
