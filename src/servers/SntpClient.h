#pragma once
// The SNTP client: asks the time server of SNTPSERVERADR once and sets the station's
// clock from a reply that passes the checks. The time a reply offers is read in the era
// nearest the later of the station's clock and the build date, and refused when it is before the build date, or, in a
// scheduled run, more than 1000 s from the station's clock while that clock is not
// before the build date; a refused time ends the run as no answer. The scheduled run
// (test flag 0) logs; the dialog's test (flag 1) also shows message boxes, posted to the
// window, with the texts of the log lines after their "CSntpClient(test): ".

#include "app/BuildDate.h"
#include "app/FoldedLog.h"
#include "platform/Socket.h"
#include "platform/SocketWaker.h"
#include "servers/SntpPacket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class UdpSocket;

struct SntpClientOptions {
    std::uint16_t port = 123;
    int tries = 3;
    std::chrono::milliseconds receiveTimeout{5000};
    std::chrono::milliseconds pause{1000};  // after every failed try
    // The name lookup (the first IPv4 address of a name); empty: the system's resolver,
    // on the run's own thread, at most one try of a second per name server.
    std::function<bool(const std::string& name, IPv4Address& address)> lookup;
    // No server's time before this is taken.
    std::chrono::system_clock::time_point buildDate = BuildDate();

    // The values above, with the port of KAVORN_SNTP_QUERY_PORT when it is set
    // (whole-program tests).
    static SntpClientOptions Defaults();
};

class CSntpClient {
public:
    explicit CSntpClient(int test = 0, SntpClientOptions options = SntpClientOptions::Defaults());
    ~CSntpClient();  // stops a run in progress
    CSntpClient(const CSntpClient&) = delete;
    CSntpClient& operator=(const CSntpClient&) = delete;

    int SetTest(int flag);
    // SNTPSERVERADR empty: 1. Else starts Run() on the object's thread: 0 (also when a
    // run is still in progress, which then goes on alone).
    int StartThread();
    // Runs Run() on the object's thread and gives its result to done there; false when
    // a run is in progress. A server name asks that server instead of SNTPSERVERADR's.
    bool StartRun(std::function<void(int result)> done = {}, std::optional<std::string> server = std::nullopt);
    // One query and clock setting: 1 no time obtained, -1 time not convertible, 0 otherwise.
    int Run();
    // Ends a run in progress (its waits are woken; a name lookup is waited for) and
    // joins the thread.
    void Stop();
    bool InProgress() const { return m_inProgress.load(); }

private:
    enum class Outcome { Reply, NoReply, Refused, Stopped };
    enum class Lookup { Found, Failed, Stopped };

    bool Testing() const { return m_test.load() != 0; }
    int RunWith(const std::string& serverName);
    // "CSntpClient(test): " or "CSntpClient: ".
    std::string Prefix() const;
    // A failure: logged with the prefix; in the test also shown, without it.
    void Fail(const std::string& text);
    // A datagram that was not taken: folded, since a peer can send any number of them.
    void LogDropped(const std::string& why);
    Lookup Resolve(const std::string& name, IPv4Address& address);
    Outcome Ask(UdpSocket& socket, const IPv4Address& server, SntpPacket::Bytes& reply);
    Outcome AwaitReply(UdpSocket& socket, const IPv4Address& server, SntpPacket::Stamp sent, SntpPacket::Bytes& reply);
    // The time the reply offers, when this run may set the clock to it; else its
    // refusal is logged and nothing is given.
    std::optional<std::chrono::system_clock::time_point> OfferedTime(const SntpPacket::Bytes& reply);
    int SetClock(std::chrono::system_clock::time_point when);

    std::atomic<int> m_test;
    SntpClientOptions m_options;
    std::mutex m_control;  // StartRun and Stop
    SocketWaker m_waker;
    std::thread m_thread;
    std::atomic<bool> m_inProgress{false};
    FoldedLog m_dropped;  // the run's thread; its counts are written when a run ends
};
