#include "platform/SoundService.h"

#include <gst/gst.h>

#include <sys/stat.h>

Global<SoundService> theSound("theSound");

namespace {

constexpr GstClockTime kPollStep = 100 * GST_MSECOND;
constexpr int kLongestSound = 10 * 60 * 10;  // poll steps: ten minutes

bool GstReady() {
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr) == TRUE;
    return ready;
}

std::string MessageText(GstMessage* msg) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR)
        gst_message_parse_error(msg, &error, &debug);
    else
        gst_message_parse_warning(msg, &error, &debug);
    std::string text = error && error->message ? error->message : "unknown";
    if (error) g_error_free(error);
    g_free(debug);
    return text;
}

}  // namespace

SoundService::SoundService(LogLine log, std::string audioSink) : m_log(std::move(log)), m_audioSink(std::move(audioSink)) {
    m_thread = std::thread([this] { Run(); });
}

SoundService::~SoundService() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SoundService::LogOnce(std::atomic<bool>& flag, std::string_view text) {
    if (!flag.exchange(true) && m_log) m_log(text);
}

SoundService::Result SoundService::Play(const std::string& fsPath) {
    struct stat st {};
    if (::stat(fsPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LogOnce(m_missingLogged, "SoundService: sound file not found [" + fsPath + "]");
        return Result::Missing;
    }
    bool idle = false;
    if (!m_busy.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) return Result::Busy;
    {
        std::lock_guard lock(m_mutex);
        m_pending = fsPath;
    }
    m_started.fetch_add(1, std::memory_order_relaxed);
    m_wake.notify_all();
    return Result::Started;
}

void SoundService::Run() {
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
            if (m_stop) {
                m_busy.store(false, std::memory_order_release);
                return;
            }
            path.swap(m_pending);
        }
        PlayOne(path);
        m_busy.store(false, std::memory_order_release);
    }
}

void SoundService::PlayOne(const std::string& fsPath) {
    if (!GstReady()) {
        LogOnce(m_outputLogged, "SoundService: sound output error: GStreamer cannot start");
        return;
    }
    GstElement* player = gst_element_factory_make("playbin", nullptr);
    if (!player) {
        LogOnce(m_outputLogged, "SoundService: sound output error: no playbin");
        return;
    }
    gchar* uri = gst_filename_to_uri(fsPath.c_str(), nullptr);
    g_object_set(player, "uri", uri, nullptr);
    g_free(uri);
    if (!m_audioSink.empty()) {
        GError* error = nullptr;
        GstElement* sink = gst_parse_bin_from_description(m_audioSink.c_str(), TRUE, &error);
        if (error) g_error_free(error);
        if (sink) g_object_set(player, "audio-sink", sink, nullptr);
    }
    GstElement* noVideo = gst_element_factory_make("fakesink", nullptr);
    if (noVideo) g_object_set(player, "video-sink", noVideo, nullptr);

    const bool started = gst_element_set_state(player, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (!started) LogOnce(m_outputLogged, "SoundService: sound output error: cannot start playing");
    bool warned = false;  // the output fell back; the sound goes on
    GstBus* bus = gst_element_get_bus(player);
    for (int step = 0; started && step < kLongestSound; ++step) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) break;
        }
        GstMessage* msg = gst_bus_timed_pop_filtered(
            bus, kPollStep, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_EOS));
        if (!msg) continue;
        const GstMessageType type = GST_MESSAGE_TYPE(msg);
        if (type == GST_MESSAGE_EOS) {
            gst_message_unref(msg);
            m_completed.fetch_add(1, std::memory_order_relaxed);
            if (!warned) {
                m_missingLogged = false;
                m_outputLogged = false;
            }
            break;
        }
        const std::string text = MessageText(msg);
        gst_message_unref(msg);
        LogOnce(m_outputLogged, "SoundService: sound output error: " + text);
        if (type == GST_MESSAGE_ERROR) break;
        warned = true;
    }
    gst_object_unref(bus);
    gst_element_set_state(player, GST_STATE_NULL);
    gst_object_unref(player);
}
