#pragma once
// The SNTP server theSntpServer: answers SNTP requests on UDP with the station's
// clock, on a thread of its own from Start() until Stop().

#include "app/FoldedLog.h"
#include "platform/Global.h"
#include "platform/Socket.h"
#include "platform/SocketWaker.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class UdpSocket;

// Where the server listens.
struct SntpListenAddress {
    IPv4Address address{0, 0, 0, 0};  // all local addresses
    std::uint16_t port = 123;

    // Port 123 of all local addresses, unless KAVORN_SNTP_LISTEN ("a.b.c.d:port") names
    // another (whole-program tests).
    static SntpListenAddress Defaults();
};

class CSntpSever {
public:
    explicit CSntpSever(SntpListenAddress where = SntpListenAddress::Defaults());
    ~CSntpSever();  // stops a running server
    CSntpSever(const CSntpSever&) = delete;
    CSntpSever& operator=(const CSntpSever&) = delete;

    // 0 started; 1 running already; -1 the socket could not be made or bound: logged,
    // shown in a message box, and the server does not run.
    int Start();
    // 0 stopped (the thread has ended); 1 not running.
    int Stop();
    bool IsRunning() const { return m_running.load() != 0; }
    bool ThreadAlive() const { return m_threadAlive.load() != 0; }
    // The port bound while running (the one the system chose when asked for port 0).
    std::uint16_t LocalPort() const { return m_localPort.load(); }

    // Takes the arrival time and logs the packet: 0 answer it, 1 ignore it (shorter
    // than 48 bytes, another version or mode). The lines of each request are folded.
    int CheckRequest(const std::uint8_t* packet, std::size_t length);
    // Sends the reply to the request: 0 sent, 1 failed.
    int SendReply(const std::uint8_t* request, std::size_t length, UdpSocket& socket, const IPv4Address& client,
                  std::uint16_t clientPort);

private:
    void ServerThread(UdpSocket* socket);
    void Receive(UdpSocket& socket);
    void LogRequest(const std::string& text);

    std::atomic<int> m_running{0};
    std::atomic<int> m_threadAlive{0};
    SntpListenAddress m_where;
    std::atomic<std::uint16_t> m_localPort{0};
    // Arrival of the last request, in network byte order (server thread).
    std::uint32_t m_receiveSeconds = 0;
    std::uint32_t m_receiveFraction = 0;
    FoldedLog m_requestLog;  // server thread

    std::mutex m_control;  // Start and Stop
    SocketWaker m_waker;
    std::thread m_thread;
};

extern Global<CSntpSever> theSntpServer;
