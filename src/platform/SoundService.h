#pragma once
// The station's one sound output, over GStreamer: wave files played asynchronously on
// a thread of the service. A sound that is playing is never cut off: a request that
// comes meanwhile is dropped. A missing file and a missing or failing audio output are
// each written to the log once, until a sound plays again; neither ever blocks the
// caller.

#include "platform/Global.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class SoundService {
public:
    enum class Result { Started, Busy, Missing };

    using LogLine = std::function<void(std::string_view)>;

    // audioSink: a GStreamer bin description for the output ("fakesink sync=true" in
    // tests); empty for the system's default output.
    explicit SoundService(LogLine log = {}, std::string audioSink = {});
    ~SoundService();
    SoundService(const SoundService&) = delete;
    SoundService& operator=(const SoundService&) = delete;

    // Starts playing the file (a file-system path) and returns at once. Busy while
    // another sound plays (nothing happens), Missing when the file does not exist.
    Result Play(const std::string& fsPath);
    // A sound is playing (from Play until its end).
    bool Playing() const { return m_busy.load(std::memory_order_acquire); }
    // Sounds started since construction.
    int Started() const { return m_started.load(std::memory_order_relaxed); }
    // Sounds that reached their end without an output error.
    int Completed() const { return m_completed.load(std::memory_order_relaxed); }

private:
    void Run();
    void PlayOne(const std::string& fsPath);
    void LogOnce(std::atomic<bool>& flag, std::string_view text);

    LogLine m_log;
    std::string m_audioSink;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_pending;
    bool m_stop = false;
    std::atomic<bool> m_busy{false};
    std::atomic<int> m_started{0};
    std::atomic<int> m_completed{0};
    std::atomic<bool> m_missingLogged{false};
    std::atomic<bool> m_outputLogged{false};
    std::thread m_thread;
};

// The station's sound output, shared by the alarm sound and the event actions.
extern Global<SoundService> theSound;
