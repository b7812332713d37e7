/*
 * Runs the global SNTP server. Start binds a UDP socket and hands it to a thread, which waits on
 * it in steps of a second, answers each well-formed request and flushes the folded request log
 * while idle. Stop clears the running flag, wakes the thread and joins it. In the thread's loop
 * each datagram goes through Receive, then CheckRequest, which stores its arrival stamp in
 * members, then SendReply, which reads that stamp back.
 */
#include "servers/SntpSever.h"

#include "app/LogFile.h"
#include "app/UserNotices.h"
#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "platform/UdpSocket.h"
#include "servers/SntpPacket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

Global<CSntpSever> theSntpServer("theSntpServer");

namespace {

constexpr auto kIdleStep = std::chrono::milliseconds(1000);
constexpr std::size_t kReceiveBuffer = 1024;

void Log(const std::string& text) {
    // Skips the write when theLog does not exist.
    if (theLog.Exists()) theLog->Write(text);
}

// "a.b.c.d:port"; false, with nothing changed, for anything else.
bool ParseListenText(const std::string& text, SntpListenAddress& where) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    IPv4Address address{};
    if (!ParseIPv4(text.substr(0, colon).c_str(), address)) return false;
    char* end = nullptr;
    const unsigned long port = std::strtoul(text.c_str() + colon + 1, &end, 10);
    if (end == text.c_str() + colon + 1 || *end != '\0' || port > 65535) return false;
    where.address = address;
    where.port = static_cast<std::uint16_t>(port);
    return true;
}

}  // namespace

SntpListenAddress SntpListenAddress::Defaults() {
    SntpListenAddress where;
    // An unset or unparsable variable leaves the defaults, since ParseListenText changes nothing
    // on failure.
    if (const char* text = std::getenv("KAVORN_SNTP_LISTEN")) ParseListenText(text, where);
    return where;
}

CSntpSever::CSntpSever(SntpListenAddress where) : m_where(where), m_requestLog(Log) {}

CSntpSever::~CSntpSever() { Stop(); }

int CSntpSever::Start() {
    std::lock_guard lock(m_control);
    // Under m_control, a second Start while running returns 1 without opening a socket.
    if (m_running.load()) return 1;
    auto socket = std::make_unique<UdpSocket>();
    if (!socket->Open()) {
        Log("SntpSever: socket error");
        return -1;
    }
    // On a bind failure the unique_ptr still owns the socket and destroys it on return.
    if (!socket->Bind(m_where.address, m_where.port)) {
        const std::string text = StrFormat("SntpSever: SNTP Server port bind error (port no = %d)", m_where.port);
        Log(text);
        UserNotices().PostMessageBox(text, NoticeIcon::Error);
        return -1;
    }
    // Read before the thread starts, so LocalPort gives the system's choice when port 0 was asked
    // for.
    m_localPort = socket->LocalPort();
    m_waker.Reset();
    m_running = 1;
    m_threadAlive = 1;
    // release hands ownership to the thread, and ServerThread wraps the socket in a unique_ptr
    // again.
    m_thread = std::thread([this, s = socket.release()] { ServerThread(s); });
    return 0;
}

int CSntpSever::Stop() {
    std::lock_guard lock(m_control);
    if (!m_running.load()) return 1;
    // The flag is cleared before the wake, so the thread ends either on Woken or at its next
    // timeout. m_control is held through the join, so Start cannot begin a new thread before the
    // old one has ended.
    m_running = 0;
    m_waker.Wake();
    if (m_thread.joinable()) m_thread.join();
    m_localPort = 0;
    return 0;
}

void CSntpSever::ServerThread(UdpSocket* owned) {
    std::unique_ptr<UdpSocket> socket(owned);
    for (;;) {
        // kIdleStep bounds each wait, so the request log is flushed about once a second even
        // without traffic.
        const UdpSocket::Wait wait = socket->WaitReadable(kIdleStep, &m_waker);
        if (wait == UdpSocket::Wait::Woken) break;
        if (wait == UdpSocket::Wait::Timeout) {
            if (!m_running.load()) break;
            m_requestLog.Flush(Clock::Current().SteadyNow());
            continue;
        }
        if (wait == UdpSocket::Wait::Failed) {
            Log(StrFormat("SntpSever: poll error [err code = %d]", socket->LastError()));
            // Pausing one step after a poll failure keeps a lasting error to about one log line a
            // second; a false result from Sleep ends the loop.
            if (!m_waker.Sleep(kIdleStep)) break;
            continue;
        }
        Receive(*socket);
    }
    socket->Close();
    m_requestLog.FlushAll();
    // Cleared last, after the socket is closed and the log flushed.
    m_threadAlive = 0;
}

void CSntpSever::Receive(UdpSocket& socket) {
    // The buffer is larger than 48 bytes, so longer requests still pass the length check; only
    // their first 48 bytes go into the reply.
    std::uint8_t buffer[kReceiveBuffer] = {};
    IPv4Address from{};
    std::uint16_t fromPort = 0;
    const ssize_t n = socket.ReceiveFrom(buffer, sizeof buffer, from, fromPort);
    if (n < 0) {
        // A failed receive (a pending ICMP error, say) costs one datagram, never the server.
        if (socket.LastError() != EAGAIN && socket.LastError() != EWOULDBLOCK)
            LogRequest(StrFormat("SntpSever: recvfrom error [err code = %d]", socket.LastError()));
        return;
    }
    const auto length = static_cast<std::size_t>(n);
    // CheckRequest must run first, since it stores the arrival stamp that SendReply uses.
    if (CheckRequest(buffer, length) == 0) SendReply(buffer, length, socket, from, fromPort);
}

int CSntpSever::CheckRequest(const std::uint8_t* packet, std::size_t length) {
    // The arrival is taken before the check and the logging, so their time is not counted in the
    // receive stamp.
    const SntpPacket::Stamp arrival = SntpPacket::FromWall(Clock::Current().WallNow());
    m_receiveSeconds = htonl(arrival.seconds);
    m_receiveFraction = htonl(arrival.fraction);
    LogRequest("SntpSever: sntp packet recv");
    switch (SntpPacket::CheckRequest(packet, length)) {
        case SntpPacket::RequestCheck::Short: LogRequest("SntpSever: sntp packet too short"); return 1;
        case SntpPacket::RequestCheck::BadVersion: LogRequest("SntpSever: sntp version error"); return 1;
        case SntpPacket::RequestCheck::BadMode: LogRequest("SntpSever: sntp mode error"); return 1;
        case SntpPacket::RequestCheck::Answer: break;
    }
    return 0;
}

void CSntpSever::LogRequest(const std::string& text) { m_requestLog.Write(text, Clock::Current().SteadyNow()); }

int CSntpSever::SendReply(const std::uint8_t* request, std::size_t length, UdpSocket& socket, const IPv4Address& client,
                          std::uint16_t clientPort) {
    // This must follow CheckRequest for the same request; otherwise the arrival of an earlier one
    // is used.
    const SntpPacket::Stamp arrival{ntohl(m_receiveSeconds), ntohl(m_receiveFraction)};
    const SntpPacket::Stamp now = SntpPacket::FromWall(Clock::Current().WallNow());
    const SntpPacket::Bytes reply = SntpPacket::BuildReply(request, length, arrival, now);
    // A short send counts as a failure.
    if (socket.SendTo(reply.data(), reply.size(), client, clientPort) != static_cast<ssize_t>(reply.size())) {
        LogRequest(StrFormat("SntpSever: sendto error [err code = %d]", socket.LastError()));
        return 1;
    }
    LogRequest("SntpSever: sntp response send");
    return 0;
}
