#pragma once
// The sound service over GStreamer: playbin on a wave file, or a short tone for the
// beep, into the default audio output (or the sink a test names). One sound at a
// time on one thread of its own. A missing file is reported once per path, a failing
// audio output once until a sound plays again; nothing ever waits on the device.

#include "platform/SoundService.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class GstSoundService final : public ISoundService {
public:
    using LogFn = std::function<void(const std::string&)>;

    // sink: a GStreamer bin description for the output ("fakesink sync=true" in
    // tests); empty for the system's default output.
    explicit GstSoundService(LogFn log, std::string sink = {});
    ~GstSoundService() override;
    GstSoundService(const GstSoundService&) = delete;
    GstSoundService& operator=(const GstSoundService&) = delete;

    bool PlayFile(const std::string& path) override;
    bool Beep() override;
    bool Playing() const override;

    // Ends a playing sound and the thread; later requests return false.
    void Stop();

private:
    struct Request {
        bool beep = false;
        std::string path;
    };
    bool Submit(Request request);
    void Run();
    void PlayOne(const Request& request);
    void ReportFailure(const std::string& what, const std::string& detail);

    LogFn m_log;
    std::string m_sink;
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeup;
    bool m_busy = false;
    bool m_pending = false;
    bool m_stopping = false;
    Request m_request;
    std::set<std::string> m_missingLogged;
    bool m_outputFailureLogged = false;
    std::thread m_thread;
};
