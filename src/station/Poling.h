#pragma once
// thePoling, the station's one-second service clock. Its tick (OnTimer, on the
// user-interface thread, from the polling window's timer) runs, in this order: the
// status poll countdown, the view watchdog over the connection slots, the hourly
// recording log, the SNTP client's schedule, the mail-sending pass every 61 ticks and
// the reset of the event-mail count after 24 hour changes. It also sends the alive
// datagram "Notify - Kavorn" to the watchdog program once a second from a thread of
// its own.
//
// The status poll works on a snapshot of the network camera bar's list: its thread
// asks the cameras and posts one result per camera, keyed by camera number, back to
// the user-interface thread, which sets the marks, writes the log lines and raises the
// events (ApplyPollResult). A camera deleted or edited meanwhile is left
// alone. The marks of a pass are saved once, after its last result (EndPollPass).
// The poll's lines are folded across passes: a camera that stays down logs its
// connect error once, then a count a minute, and one that answers every other pass
// logs its "Servicedown" and "Serviceup" lines once each, then their counts a minute,
// that of the state it is in last. The marks' lines name the camera after its address.
// Stop() ends and joins every thread of the service (poll, alive, mail).
// The datagram and its port: platform/AliveDatagram.h.

#include "app/ThreadLog.h"
#include "platform/Global.h"
#include "platform/Socket.h"
#include "platform/SocketWaker.h"
#include "servers/SntpClient.h"
#include "video/network/Http.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CCameraCtlBarCore;

class CPoling {
public:
    static constexpr int kAliveTurnMs = 100;
    static constexpr int kAliveTurns = 10;
    static constexpr int kMailTicks = 60;  // a pass when the count before a tick is 60
    static constexpr int kHourChangesPerReset = 24;

    // One camera of a poll pass, as the bar's list held it.
    struct PollTarget {
        int number = 0;
        std::string addressText;
        IPv4Address address{};
        bool addressValid = false;
        int port = 0;
        std::string user;
        std::string password;
        std::string path;  // the stream path of its model
    };
    // Asks one camera: 0 when it answers. The waker ends its waits when the service stops.
    using Prober = std::function<int(const PollTarget& target, int retries, int timeout, SocketWaker& waker)>;

    CPoling();
    ~CPoling();
    CPoling(const CPoling&) = delete;
    CPoling& operator=(const CPoling&) = delete;

    // The bar whose list is polled and the poll's retry count and time-out, taken once.
    void SetCtlBar(CCameraCtlBarCore* bar, int retry, int timeout);
    // Starts the alive thread, makes the SNTP client and sets the counters; nothing
    // when running. 0.
    int Start();
    // Ends and joins every thread of the service and the SNTP client's; later ticks
    // start nothing.
    void Stop();
    bool Running() const { return m_running.load(); }

    // The polling dialog's new interval.
    void SetPollCountdown(int seconds) { m_pollCountdown = seconds; }
    int PollCountdown() const { return m_pollCountdown; }

    // The one-second tick; ids other than 1 do nothing.
    void OnTimer(int id);

    // The user-interface thread's half of a poll: what the pass found for one camera
    // (marks, log lines, events), and after the last camera of the pass the one save
    // of its marks, which runs off the user-interface thread.
    void ApplyPollResult(int number, const std::string& addressText, int port, bool answered);
    void EndPollPass();

    // For tests: what the SNTP schedule starts instead of the client's thread, and the
    // client's options (before Start).
    void SetSntpStart(std::function<int()> start) { m_sntpStart = std::move(start); }
    void SetSntpOptions(SntpClientOptions options) { m_sntpOptions = options; }
    CSntpClient* SntpClient() const { return m_sntp.get(); }

    // For tests: another prober, mail pass, alive port or HTTP time-outs.
    void SetProber(Prober prober) { m_prober = std::move(prober); }
    void SetMailPass(std::function<void()> pass) { m_mailPass = std::move(pass); }
    void SetAlivePort(std::uint16_t port) { m_alivePort = port; }
    void SetHttpTimeouts(HttpTimeouts timeouts) { m_timeouts = timeouts; }
    bool PollRunning() const { return m_pollRunning.load(); }
    bool MailBusy() const { return m_mailBusy.load(); }
    int HourChanges() const { return m_hourChanges; }

private:
    void TickPoll();
    void TickViewWatchdog();
    void TickRecordLog(int hour);
    void TickSntp();
    void TickMail(int hour);

    void NodePoling(int retries, int timeout, int interval);
    void NotifyThread();
    void MailSendThread();
    int Probe(const PollTarget& target, int retries, int timeout, SocketWaker& waker);

    CCameraCtlBarCore* m_bar = nullptr;
    int m_retry = 0;
    int m_timeout = 0;

    // User-interface thread only.
    int m_pollCountdown = 0;
    int m_mailTicks = 0;
    int m_dayHour = 0;
    int m_hourChanges = 0;
    int m_recLogHour = 0;
    long long m_sntpTicks = 0;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_pollRunning{false};
    std::atomic<bool> m_mailBusy{false};

    std::mutex m_threadsMutex;  // starting and joining
    std::thread m_notifyThread;
    std::thread m_pollThread;
    std::thread m_mailThread;
    SocketWaker m_waker;  // wakes the poll's sockets and the alive pauses at Stop

    SntpClientOptions m_sntpOptions = SntpClientOptions::Defaults();
    std::unique_ptr<CSntpClient> m_sntp;  // the scheduled runs' client (test flag 0)
    std::function<int()> m_sntpStart;
    Prober m_prober;
    std::function<void()> m_mailPass;
    std::uint16_t m_alivePort;
    HttpTimeouts m_timeouts;
    ThreadLog::Route m_pollLog;  // the probes' lines and the marks' lines, across passes
};

extern Global<CPoling> thePoling;
