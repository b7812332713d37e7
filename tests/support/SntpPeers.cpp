/*
 * Starts SNTP peers as child processes on loopback for the tests and reads what they print. Each
 * chronyd gets its own folder and configuration from WriteConfig, and its command line from
 * Chronyd and the user helpers. The client queries wait for the child to exit and then pull the
 * measured offset out of its output with Number. ChronyServer picks a port first, writes it into
 * the configuration, starts chronyd and then polls with Answers until a checked SNTP reply comes
 * back. FakeSntpServer learns its port from the script's output and counts the requests the script
 * reports.
 */
#include "support/SntpPeers.h"

#include "platform/UdpSocket.h"
#include "servers/SntpPacket.h"
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace sntppeers {

namespace {

// Every peer here is reached on this address, both for binding probe sockets and for sending
// requests.
const IPv4Address kLoopback = {127, 0, 0, 1};

// The environment value wins only when it is set and non-empty; an empty value falls back to
// /usr/bin/python3.
std::string Python() {
    const char* python = std::getenv("KAVORN_PYTHON");
    return python && *python ? python : "/usr/bin/python3";
}

// Without the variable the path is relative, "tools/<name>", and so depends on the working
// directory of the test.
std::string Tool(const std::string& name) {
    const char* tools = std::getenv("KAVORN_TOOLS_DIR");
    return std::string(tools ? tools : "tools") + "/" + name;
}

// Prefers the absolute path when it is executable; otherwise the bare name is used.
std::string Chronyd() { return ::access("/usr/sbin/chronyd", X_OK) == 0 ? "/usr/sbin/chronyd" : "chronyd"; }

// As root chronyd would switch to its own user, who cannot write the test's folder.
std::vector<std::string> ChronydUser() {
    if (::geteuid() == 0) return {"-u", "root"};
    return {};
}

// chronyd serves only as root: another user runs it as the root of a user namespace of
// its own, which has no right over this machine's clock.
std::vector<std::string> ChronydServerCommand() {
    if (::geteuid() == 0) return {Chronyd(), "-u", "root"};
    return {"unshare", "--user", "--map-root-user", Chronyd(), "-u", "root"};
}

// No command sockets: two chronyd of parallel tests would share the default one.
std::string WriteConfig(const std::string& lines) {
    // The caller's lines must end in a newline, because the fixed settings are appended directly
    // after them, as in "...maxsamples 1\n" followed by "cmdport 0".
    const std::string dir = testenv::MakeTempDir("chrony");
    std::ofstream(dir + "/chrony.conf") << lines << "cmdport 0\nbindcmdaddress /\npidfile " << dir << "/chronyd.pid\n"
                                        << "driftfile " << dir << "/drift\n";
    // Returns the folder, not the file: callers append "/chrony.conf" themselves.
    return dir;
}

// Whether a synchronised server answers an SNTP request on the port within the time-out.
bool Answers(std::uint16_t port, std::chrono::milliseconds timeout) {
    UdpSocket socket;
    if (!socket.Open()) return false;
    // The same pair goes to BuildRequest and CheckReply, so only a reply that answers this very
    // request counts as Ok.
    const SntpPacket::Bytes request = SntpPacket::BuildRequest({0x12345678, 0x9abcdef0});
    socket.SendTo(request.data(), request.size(), kLoopback, port);
    // A time-out and any other wait result both count as no answer.
    if (socket.WaitReadable(timeout, nullptr) != UdpSocket::Wait::Readable) return false;
    std::uint8_t reply[1024];
    IPv4Address from{};
    std::uint16_t fromPort = 0;
    // A failed receive (n of 0 or less) is passed on as length 0, and the length check is left to
    // CheckReply.
    const ssize_t n = socket.ReceiveFrom(reply, sizeof reply, from, fromPort);
    return SntpPacket::CheckReply(reply, n > 0 ? static_cast<std::size_t>(n) : 0, {0x12345678, 0x9abcdef0}) ==
           SntpPacket::ReplyCheck::Ok;
}

// Parses group 1 of the first match with stod, e.g. "wrong by -0.0012 seconds" gives -0.0012.
// Without a match the result is empty.
std::optional<double> Number(const std::string& text, const std::regex& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, pattern)) return std::nullopt;
    return std::stod(m[1].str());
}

}  // namespace

// Only the port and the two waits differ from the default options.
SntpClientOptions QuickClient(std::uint16_t port) {
    SntpClientOptions o;
    o.port = port;
    o.receiveTimeout = std::chrono::milliseconds(250);
    o.pause = std::chrono::milliseconds(50);
    return o;
}

// Binding to port 0 lets the system pick a port. The socket closes on return, so another process
// can take the port before it is used. Returns 0 if opening or binding fails.
std::uint16_t FreeUdpPort() {
    UdpSocket socket;
    if (!socket.Open() || !socket.Bind(kLoopback, 0)) return 0;
    return socket.LocalPort();
}

PeerResult QueryWithNtpdig(std::uint16_t port) {
    // Asks for one sample with a 3-second time-out and JSON output, which is where the "offset"
    // field read below comes from.
    ChildProcess dig({Python(), Tool("ntpdig_on_port.py"), std::to_string(port), "-t", "3", "-j", "127.0.0.1"});
    PeerResult result;
    // A child still running after 20 seconds leaves both the output and the offset empty.
    if (!dig.WaitExit(std::chrono::seconds(20))) return result;
    result.output = dig.Output();
    result.offset = Number(result.output, std::regex("\"offset\":(-?[0-9.]+)"));
    return result;
}

// The single source with maxsamples 1 gives one measurement. chronyd gets 15 seconds of its own,
// inside the 30-second wait here.
PeerResult QueryWithChronyd(std::uint16_t port) {
    const std::string dir = WriteConfig("server 127.0.0.1 port " + std::to_string(port) + " iburst maxsamples 1\n");
    std::vector<std::string> argv = {Chronyd(), "-Q", "-f", dir + "/chrony.conf", "-t", "15"};
    for (const std::string& a : ChronydUser()) argv.push_back(a);
    ChildProcess chronyd(argv);
    PeerResult result;
    if (!chronyd.WaitExit(std::chrono::seconds(30))) return result;
    result.output = chronyd.Output();
    // "System clock wrong by 0.000108 seconds (ignored)"
    result.offset = Number(result.output, std::regex("wrong by (-?[0-9.]+) seconds"));
    return result;
}

// The port is chosen before the configuration is written, because the configuration names it. The
// constructor never throws: if the start fails or no reply arrives within 10 seconds (200 ms per
// try), Ready() stays false.
ChronyServer::ChronyServer() {
    m_port = FreeUdpPort();
    const std::string dir = WriteConfig("port " + std::to_string(m_port) +
                                        "\nbindaddress 127.0.0.1\nlocal stratum 10\nallow 127.0.0.1\n");
    std::vector<std::string> argv = ChronydServerCommand();
    // -x keeps the clock untouched and -d keeps chronyd in the foreground, so its output stays
    // readable through the child process.
    for (const char* a : {"-x", "-d", "-f"}) argv.push_back(a);
    argv.push_back(dir + "/chrony.conf");
    m_process = std::make_unique<ChildProcess>(argv);
    m_ready = m_process->Started() &&
              testenv::WaitFor([&] { return Answers(m_port, std::chrono::milliseconds(200)); }, std::chrono::seconds(10));
}

// The port comes from the first output line starting with "PORT "; substr(5) skips that prefix, so
// "PORT 40123" gives 40123. Without such a line within 20 seconds, m_port stays 0.
FakeSntpServer::FakeSntpServer(const std::string& behaviour, std::vector<std::string> more) {
    std::vector<std::string> argv = {Python(), Tool("fake_sntp_server.py"), "--behaviour", behaviour};
    argv.insert(argv.end(), more.begin(), more.end());
    m_process = std::make_unique<ChildProcess>(argv);
    if (auto line = m_process->WaitLine([](const std::string& l) { return l.starts_with("PORT "); }, std::chrono::seconds(20)))
        m_port = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
}

// Counts "REQUEST " lines among the lines read so far, so the count covers only what the script
// has printed up to this call.
int FakeSntpServer::Requests() const {
    int count = 0;
    for (const std::string& line : m_process->Lines()) count += line.starts_with("REQUEST ") ? 1 : 0;
    return count;
}

}  // namespace sntppeers
