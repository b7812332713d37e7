#pragma once
// Real SNTP peers for the tests, on loopback: chronyd as a server that never sets the
// clock, ntpdig and chronyd as clients that only print what they measured, and
// tools/fake_sntp_server.py for replies that are wrong on purpose.

#include "servers/SntpClient.h"
#include "support/ChildProcess.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sntppeers {

// Client options with short waits, so that three silent tries take a second, not 18.
SntpClientOptions QuickClient(std::uint16_t port);

// A loopback UDP port that was free a moment ago.
std::uint16_t FreeUdpPort();

// What a client peer made of a server: the offset it measured, in seconds.
struct PeerResult {
    std::optional<double> offset;
    std::string output;
};
// ntpdig (tools/ntpdig_on_port.py), one sample.
PeerResult QueryWithNtpdig(std::uint16_t port);
// chronyd -Q (prints the offset, never sets the clock) with the server as its only source.
PeerResult QueryWithChronyd(std::uint16_t port);

// chronyd -x (never sets the clock) serving "local stratum 10" on a loopback port,
// with its files in a folder of its own. Ready() once it answers.
class ChronyServer {
public:
    ChronyServer();
    std::uint16_t Port() const { return m_port; }
    bool Ready() const { return m_ready; }
    std::string Output() const { return m_process ? m_process->Output() : std::string(); }

private:
    std::uint16_t m_port = 0;
    bool m_ready = false;
    std::unique_ptr<ChildProcess> m_process;
};

// tools/fake_sntp_server.py with one of its behaviours.
class FakeSntpServer {
public:
    explicit FakeSntpServer(const std::string& behaviour, std::vector<std::string> more = {});
    std::uint16_t Port() const { return m_port; }
    int Requests() const;

private:
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace sntppeers
