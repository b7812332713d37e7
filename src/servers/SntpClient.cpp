/*
 * Asks one SNTP server on a worker thread and sets the wall clock from the receive stamp of its
 * reply. StartRun starts Run or RunWith on m_thread under m_control. RunWith resolves the server,
 * Ask sends up to the set number of tries, each with a fresh random stamp, AwaitReply keeps only
 * replies that pass the source and CheckReply tests, OfferedTime converts and checks the time, and
 * SetClock applies it. Stop wakes m_waker, which the run notices after the name lookup, while
 * waiting for a reply and in the pause between tries, and then joins the thread. In test mode,
 * results are also shown in message boxes.
 */
#include "servers/SntpClient.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "platform/UdpSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <random>

namespace {

// A datagram up to this many bytes is read, and CheckReply gets the length that was read.
constexpr std::size_t kReceiveBuffer = 1024;

void Log(const std::string& text) {
    // Nothing is written when no log exists.
    if (theLog.Exists()) theLog->Write(text);
}

// A random transmit stamp: the reply must echo it, and it tells nothing of our clock.
SntpPacket::Stamp RandomStamp() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    SntpPacket::Stamp stamp;
    do {
        const std::uint64_t r = engine();
        // The upper 32 bits become the seconds and the lower 32 the fraction; a stamp for which
        // IsZero holds is drawn again.
        stamp.seconds = static_cast<std::uint32_t>(r >> 32);
        stamp.fraction = static_cast<std::uint32_t>(r);
    } while (stamp.IsZero());
    return stamp;
}

// The system's resolver on the calling thread. Its settings are the thread's own: one
// try of a second per name server (instead of five seconds, twice), so that a stop,
// which waits for the lookup, waits that long at most.
bool LookUpName(const std::string& name, IPv4Address& address) {
    // The shorter retry settings are applied only when res_init succeeds; otherwise the resolver
    // keeps its defaults.
    if (res_init() == 0) {
        _res.retrans = 1;
        _res.retry = 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    const bool ok = ::getaddrinfo(name.c_str(), nullptr, &hints, &result) == 0 && result != nullptr;
    if (ok) {
        const auto* sa = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
        // Only the first address in the result is used.
        std::memcpy(address.data(), &sa->sin_addr.s_addr, 4);
    }
    if (result) ::freeaddrinfo(result);
    return ok;
}

// "2036-02-07 06:28:17 UTC", or with the time left out "2036-02-07".
std::string UtcText(std::chrono::system_clock::time_point when, bool withTime) {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm utc{};
    // If gmtime_r fails, the raw count of seconds is written instead.
    if (!gmtime_r(&t, &utc)) return StrFormat("%lld s since 1970", static_cast<long long>(t));
    std::string text = StrFormat("%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    if (withTime) text += StrFormat(" %02d:%02d:%02d UTC", utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace

SntpClientOptions SntpClientOptions::Defaults() {
    SntpClientOptions options;
    if (const char* text = std::getenv("KAVORN_SNTP_QUERY_PORT")) {
        char* end = nullptr;
        // The environment override is taken only when it is entirely a decimal number from 1 to
        // 65535, so "123x" or "0" keep the default port.
        const unsigned long port = std::strtoul(text, &end, 10);
        if (end != text && *end == '\0' && port > 0 && port <= 65535) options.port = static_cast<std::uint16_t>(port);
    }
    return options;
}

// m_dropped writes its folded lines through Log.
CSntpClient::CSntpClient(int test, SntpClientOptions options) : m_test(test), m_options(options), m_dropped(Log) {}

CSntpClient::~CSntpClient() { Stop(); }

int CSntpClient::SetTest(int flag) {
    m_test = flag;
    return 0;
}

int CSntpClient::StartThread() {
    // With no server set, no thread starts and 1 is returned.
    if (SettingsSnapshot()->SNTPSERVERADR.empty()) {
        Log("CSntpClient: none sntpserver name");
        return 1;
    }
    // A run already in progress counts as started and returns 0.
    if (InProgress()) return 0;
    Log("CSntpClient: SntpClientThread start");
    StartRun();
    return 0;
}

bool CSntpClient::StartRun(std::function<void(int result)> done, std::optional<std::string> server) {
    std::lock_guard lock(m_control);
    if (m_inProgress.load()) return false;
    // A finished thread must be joined before m_thread is assigned again, because assigning to a
    // joinable std::thread terminates the program.
    if (m_thread.joinable()) m_thread.join();
    m_inProgress = true;
    m_thread = std::thread([this, done = std::move(done), server = std::move(server)] {
        const int result = server ? RunWith(*server) : Run();
        if (done) done(result);
        // This is cleared only after done has returned, so a StartRun called from done is refused.
        m_inProgress = false;
    });
    return true;
}

void CSntpClient::Stop() {
    std::lock_guard lock(m_control);
    // Waking before the join lets a run blocked in a wait return; Reset afterwards lets the next
    // run start unwoken, and m_control keeps StartRun out in between.
    m_waker.Wake();
    if (m_thread.joinable()) m_thread.join();
    m_waker.Reset();
}

std::string CSntpClient::Prefix() const { return Testing() ? "CSntpClient(test): " : "CSntpClient: "; }

void CSntpClient::LogDropped(const std::string& why) {
    m_dropped.Write(Prefix() + "reply dropped (" + why + ")", Clock::Current().SteadyNow());
}

void CSntpClient::Fail(const std::string& text) {
    Log(Prefix() + text);
    if (Testing()) UserNotices().PostMessageBox(text, NoticeIcon::Error);
}

int CSntpClient::Run() { return RunWith(SettingsSnapshot()->SNTPSERVERADR); }

int CSntpClient::RunWith(const std::string& serverName) {
    UdpSocket socket;
    if (!socket.Open()) {
        Fail("socket error");
        return 1;
    }
    IPv4Address server{};
    switch (Resolve(serverName, server)) {
        case Lookup::Found: break;
        case Lookup::Stopped: return 1;
        case Lookup::Failed:
            Log(Prefix() + "gethostbyname error");
            if (Testing()) UserNotices().PostMessageBox(Mb("サーバー名が不正です"), NoticeIcon::Error);
            return 1;
    }
    SntpPacket::Bytes reply{};
    Outcome outcome = Ask(socket, server, reply);
    socket.Close();
    std::optional<std::chrono::system_clock::time_point> offered;
    // A reply whose time is refused becomes Refused, and the clock is left alone.
    if (outcome == Outcome::Reply && !(offered = OfferedTime(reply))) outcome = Outcome::Refused;
    // Folded lines about dropped replies are written before any return.
    m_dropped.FlushAll();
    if (outcome == Outcome::Stopped) return 1;
    if (outcome != Outcome::Reply) {
        // Outside test mode, a missing or refused reply adds nothing to what was already logged.
        if (Testing()) Fail(Mb("SNTPサーバーからの応答がありません"));
        return 1;
    }
    return SetClock(*offered);
}

CSntpClient::Lookup CSntpClient::Resolve(const std::string& name, IPv4Address& address) {
    // A dotted address is used without the resolver.
    if (ParseIPv4(name.c_str(), address)) return Lookup::Found;
    // Names with control bytes never go to the resolver.
    if (name.empty() || name.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) return Lookup::Failed;
    IPv4Address found{};
    // An injected lookup, when one is set, replaces the system resolver.
    const bool ok = m_options.lookup ? m_options.lookup(name, found) : LookUpName(name, found);
    // A stop during the lookup wins over its result.
    if (m_waker.Woken()) return Lookup::Stopped;
    if (!ok) return Lookup::Failed;
    address = found;
    return Lookup::Found;
}

CSntpClient::Outcome CSntpClient::Ask(UdpSocket& socket, const IPv4Address& server, SntpPacket::Bytes& reply) {
    for (int attempt = 0; attempt < m_options.tries; ++attempt) {
        Log(StrFormat("CSntpClient: sendto [%d.%d.%d.%d]", server[0], server[1], server[2], server[3]));
        // Each try has its own stamp, so a late reply to an earlier one is not taken.
        const SntpPacket::Stamp sent = RandomStamp();
        const SntpPacket::Bytes request = SntpPacket::BuildRequest(sent);
        if (socket.SendTo(request.data(), request.size(), server, m_options.port) != static_cast<ssize_t>(request.size())) {
            Fail(StrFormat("sendto error [err code = %d]", socket.LastError()));
        } else if (!socket.SetReceiveTimeout(m_options.receiveTimeout)) {
            Fail("Create Setsockopt Error");
        } else {
            const Outcome outcome = AwaitReply(socket, server, sent, reply);
            if (outcome != Outcome::NoReply) return outcome;
        }
        // The pause follows every try that returns nothing, send errors and the last try included;
        // a stop during it gives Stopped.
        if (!m_waker.Sleep(m_options.pause)) return Outcome::Stopped;
    }
    return Outcome::NoReply;
}

CSntpClient::Outcome CSntpClient::AwaitReply(UdpSocket& socket, const IPv4Address& server, SntpPacket::Stamp sent,
                                             SntpPacket::Bytes& reply) {
    // The deadline is fixed once, so datagrams from other sources do not lengthen the wait.
    const auto end = std::chrono::steady_clock::now() + m_options.receiveTimeout;
    for (;;) {
        // Rounding up makes 0.3 ms left wait 1 ms instead of ending the try early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        UdpSocket::Wait wait = left.count() > 0 ? socket.WaitReadable(left, &m_waker) : UdpSocket::Wait::Timeout;
        if (wait == UdpSocket::Wait::Woken) return Outcome::Stopped;
        std::uint8_t buffer[kReceiveBuffer] = {};
        IPv4Address from{};
        std::uint16_t fromPort = 0;
        ssize_t n = -1;
        int error = EAGAIN;  // a receive time-out reads as the system's "try again"
        if (wait == UdpSocket::Wait::Readable) {
            n = socket.ReceiveFrom(buffer, sizeof buffer, from, fromPort);
            // A readable socket that yields EAGAIN just waits again.
            if (n < 0 && socket.LastError() == EAGAIN) continue;
            if (n < 0) error = socket.LastError();
        } else if (wait == UdpSocket::Wait::Failed) {
            error = socket.LastError();
        }
        // A time-out or an error ends this try with NoReply; test mode leaves the log line out.
        if (n < 0) {
            if (!Testing()) Log(StrFormat("CSntpClient: recvfrom error [err code = %d]", error));
            return Outcome::NoReply;
        }
        // Both the address and the port must be the server's.
        if (from != server || fromPort != m_options.port) {
            LogDropped("from another address");
            continue;
        }
        const SntpPacket::ReplyCheck check = SntpPacket::CheckReply(buffer, static_cast<std::size_t>(n), sent);
        if (check == SntpPacket::ReplyCheck::Ok) {
            // Copies the first reply.size() bytes of the zero-filled buffer.
            std::memcpy(reply.data(), buffer, reply.size());
            return Outcome::Reply;
        }
        LogDropped(SntpPacket::ReplyCheckText(check));
        // A kiss-of-death asks the client to stop asking.
        if (check == SntpPacket::ReplyCheck::KissOfDeath) return Outcome::Refused;
    }
}

std::optional<std::chrono::system_clock::time_point> CSntpClient::OfferedTime(const SntpPacket::Bytes& reply) {
    using namespace std::chrono;
    const SntpPacket::Stamp received = SntpPacket::ReadStamp(reply.data() + SntpPacket::kReceiveStamp);
    const system_clock::time_point station = Clock::Current().WallNow();
    // ToUnixSeconds is given the station's time and the build date as references for the 32-bit
    // seconds.
    const std::int64_t unixSeconds = SntpPacket::ToUnixSeconds(received.seconds, system_clock::to_time_t(station),
                                                                 system_clock::to_time_t(m_options.buildDate));
    const system_clock::time_point offered =
        system_clock::time_point(seconds(unixSeconds)) + milliseconds(SntpPacket::FractionToMillis(received.fraction));
    std::string why;
    // Whether the run is not a test is passed on to CheckTime.
    switch (SntpPacket::CheckTime(offered, station, m_options.buildDate, !Testing())) {
        case SntpPacket::TimeCheck::Ok: return offered;
        case SntpPacket::TimeCheck::BeforeBuild:
            why = "before the build date " + UtcText(m_options.buildDate, false);
            break;
        case SntpPacket::TimeCheck::TooFar:
            why = StrFormat("%lld s from the station's clock, more than %lld s",
                            static_cast<long long>(duration_cast<seconds>(offered - station).count()),
                            static_cast<long long>(SntpPacket::kMaxScheduledStep.count()));
            break;
    }
    m_dropped.Write(Prefix() + "offered time " + UtcText(offered, true) + " refused (" + why + ")",
                    Clock::Current().SteadyNow());
    return std::nullopt;
}

int CSntpClient::SetClock(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // localtime_r only tests the conversion here; if it fails, -1 is returned and the clock is not
    // set.
    if (!localtime_r(&seconds, &local)) {
        Log(Prefix() + "get localtime error");
        if (Testing()) UserNotices().PostMessageBox(Mb("システム時間の変換に失敗しました"), NoticeIcon::Error);
        return -1;
    }
    const int error = Clock::Current().SetWallTime(when);
    if (error == 0) {
        Log(Prefix() + "SetLocalTime success");
        if (Testing()) UserNotices().PostMessageBox(Mb("時刻同期が正常終了しました"), NoticeIcon::Information);
        return 0;
    }
    Log(Prefix() + "SetLocalTime error");
    if (Testing()) {
        std::string text = Mb("システム時間の設定に失敗しました");
        // EPERM adds the hint about administrator rights to the box.
        if (error == EPERM)
            text += Mb("\nシステム時間の設定には管理者権限が必要です。管理者権限でKavornを実行しているか確認ください");
        UserNotices().PostMessageBox(text, NoticeIcon::Error);
    }
    // A failed set is logged and shown, and 0 is still returned.
    return 0;
}
