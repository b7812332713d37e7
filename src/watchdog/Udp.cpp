/*
 * Runs one listener thread at a time, which binds a UDP socket to AliveDatagram::kAddress on the
 * given port and counts exact alive datagrams. m_mutex serialises Start and Stop. Stop wakes the
 * thread through m_stop and joins it. The thread clears m_running as it leaves, so a later Start
 * can join it and launch a new one. A failure stores m_error before m_failure, for TakeFailure.
 */
#include "watchdog/Udp.h"

#include "platform/AliveDatagram.h"
#include "platform/UdpSocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>

CUdp::CUdp(std::uint16_t port) : m_port(port) {}

CUdp::~CUdp() { Stop(); }

void CUdp::Start() {
    std::lock_guard lock(m_mutex);
    if (m_running.load()) return;
    if (m_thread.joinable()) m_thread.join();  // the last one has ended
    m_stop.Reset();
    m_running = true;
    m_thread = std::thread([this] { Listen(); });
}

void CUdp::Stop() {
    std::lock_guard lock(m_mutex);
    m_stop.Wake();
    if (m_thread.joinable()) m_thread.join();
}

void CUdp::Listen() {
    auto fail = [this](Failure failure, int error) {
        m_error = error;
        m_failure = failure;
    };
    UdpSocket socket;
    if (!socket.Open()) {
        fail(Failure::Socket, socket.LastError());
    } else if (!socket.Bind(AliveDatagram::kAddress, m_port)) {
        fail(Failure::Bind, socket.LastError());
    } else {
        m_listening = true;
        char buffer[kBuffer];
        for (;;) {
            // Woken means Stop was called; a timeout only loops again.
            const UdpSocket::Wait wait = socket.WaitReadable(std::chrono::milliseconds(1000), &m_stop);
            if (wait == UdpSocket::Wait::Woken) break;
            if (wait == UdpSocket::Wait::Timeout) continue;
            std::memset(buffer, 0, sizeof buffer);
            IPv4Address from{};
            std::uint16_t fromPort = 0;
            // A wait result other than Readable, Woken or Timeout is handled as a receive failure
            // with n = -1.
            const ssize_t n = wait == UdpSocket::Wait::Readable ? socket.ReceiveFrom(buffer, sizeof buffer, from, fromPort) : -1;
            // EAGAIN means nothing was there after all, so the loop waits again.
            if (n < 0 && socket.LastError() == EAGAIN) continue;
            if (n < 0) {
                fail(Failure::Receive, socket.LastError());
                break;
            }
            const std::string_view text = AliveDatagram::kText;
            // A datagram counts only if its length equals the text's, it came from kAddress and
            // its bytes match, so longer or shorter ones are ignored.
            if (static_cast<std::size_t>(n) == text.size() && from == AliveDatagram::kAddress &&
                std::memcmp(buffer, text.data(), text.size()) == 0)
                m_count.fetch_add(1);
        }
        m_listening = false;
    }
    // This is cleared last, after m_listening, so Start sees a finished thread that it can join.
    m_running = false;
}
