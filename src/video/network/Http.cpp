#include "video/network/Http.h"

#include "app/ThreadLog.h"
#include "app/UserNotices.h"
#include "platform/Clock.h"
#include "platform/SocketWaker.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/network/MultipartParser.h"
#include "video/network/StreamSink.h"
#include "video/slots/CamSlot.h"

#include <cstdint>
#include <memory>
#include <new>
#include <thread>

namespace {

// Every line of the client goes through the thread's log route: the receive loop, its
// preset commands, the preset dialog's preview and the status poll fold theirs.
void Log(const std::string& text) { ThreadLog::WriteNamed(text); }

std::string Node(const IPv4Address& a, std::uint16_t port) { return CHttp::NodeText(a, port); }

bool HoldsLineBreakOrNul(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

}  // namespace

CHttp::CHttp(HttpTimeouts timeouts, SocketWaker* waker) : m_timeouts(timeouts), m_waker(waker) {}

bool CHttp::Woken() const { return m_waker && m_waker->Woken(); }

std::string CHttp::NodeText(const IPv4Address& a, std::uint16_t port) {
    return StrFormat("[node=%d.%d.%d.%d:%d]", a[0], a[1], a[2], a[3], port);
}

void CHttp::Pause() const {
    if (m_waker)
        m_waker->Sleep(m_timeouts.retryPause);
    else
        std::this_thread::sleep_for(m_timeouts.retryPause);
}

std::string CHttp::Base64Encode(const void* data, std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::string out;
    out.reserve((length + 2) / 3 * 4 + (length / 225 + 1) * 2);
    int groups = 0;
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t n = length - i < 3 ? length - i : 3;
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (n > 1 ? std::uint32_t{in[i + 1]} << 8 : 0) |
                                (n > 2 ? std::uint32_t{in[i + 2]} : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
        if (++groups == 75) {
            out += "\r\n";
            groups = 0;
        }
    }
    return out;
}

int CHttp::IsHourInRange(int from, int to) {
    const int h = Clock::Current().LocalNow().hour;
    if (from <= to) return from <= h && h <= to ? 1 : 0;
    return h >= from || h <= to ? 1 : 0;
}

std::optional<std::string> CHttp::BuildRequest(const IPv4Address& a, std::uint16_t port, const std::string& user,
                                               const std::string& password, const std::string& path) {
    if (HoldsLineBreakOrNul(path) || HoldsLineBreakOrNul(user) || HoldsLineBreakOrNul(password)) {
        Log("CHttp: Request Error (CR, LF or NUL in path or credentials) " + Node(a, port));
        return std::nullopt;
    }
    std::string request = path.starts_with('/') ? "GET " + path : "GET /" + path;
    request += " HTTP/1.0\r\n";
    request += "USER-AGENT: DRAVELIN\r\n";
    request += StrFormat("HOST: %d.%d.%d.%d\r\n", a[0], a[1], a[2], a[3]);
    request += "Cache-Control: no-cache\r\n";
    if (!user.empty() || !password.empty()) {
        const std::string credentials = user + ":" + password;
        request += "Authorization: Basic " + Base64Encode(credentials.data(), credentials.size()) + "\r\n";
    }
    request += "\r\n";
    if (request.size() >= kRequestBuffer) {
        Log("CHttp: Request Error (request too long) " + Node(a, port));
        return std::nullopt;
    }
    return request;
}

Socket CHttp::OpenRequest(const IPv4Address& a, std::uint16_t port, const std::string& user,
                          const std::string& password, const std::string& path, int* connected) {
    const std::optional<std::string> request = BuildRequest(a, port, user, password, path);
    if (!request) return {};
    Socket s;
    if (!s.Create(m_waker)) {
        if (!Woken()) ThreadLog::Write("CHttp: Create Socket Error");
        return {};
    }
    if (!s.SetTimeouts(m_timeouts.socket, m_timeouts.socket)) {
        Log(StrFormat("CHttp: Connect Error (setsockopt) = %d ", s.LastError()) + Node(a, port));
        return {};
    }
    if (!s.Connect(a, port)) {
        if (!Woken()) Log(StrFormat("CHttp: Connect Error (connect) = %d ", s.LastError()) + Node(a, port));
        return {};
    }
    if (connected) *connected = 1;
    if (s.Send(request->data(), request->size()) < 1) {
        if (!Woken()) Log(StrFormat("CHttp: Connect Error (HttpSend) = %d ", s.LastError()) + Node(a, port));
        return {};
    }
    return s;
}

int CHttp::SendCommand(const IPv4Address& a, std::uint16_t port, const std::string& user, const std::string& password,
                       const std::string& path) {
    Socket s = OpenRequest(a, port, user, password, path);
    if (!s.Valid()) {
        if (!Woken()) UserNotices().PostMessageBox(Mb("接続に失敗しました。\nOpenRequest error"), NoticeIcon::Error);
        return 1;
    }
    std::uint8_t block[kReplyBlock];
    while (s.Recv(block, sizeof block) == static_cast<ssize_t>(sizeof block)) {
    }
    CloseSocket(s);
    return 0;
}

int CHttp::SendCommandRetry(const IPv4Address& a, std::uint16_t port, int retries, int /*timeout*/,
                            const std::string& user, const std::string& password, const std::string& path) {
    const long long attempts = static_cast<long long>(retries) + 1;
    std::uint8_t block[kReplyBlock];
    for (long long i = 0; i < attempts; ++i) {
        int connected = 0;
        Socket s = OpenRequest(a, port, user, password, path, &connected);
        if (!s.Valid()) continue;
        const ssize_t n = s.Recv(block, sizeof block);
        CloseSocket(s);
        if (connected && n >= 0) return 0;
    }
    return 1;
}

int CHttp::GetSnapshot(const IPv4Address& a, std::uint16_t port, const std::string& user, const std::string& password,
                       std::vector<std::uint8_t>& picture) {
    picture.clear();
    Socket s = OpenRequest(a, port, user, password, kSnapshotPath);
    if (!s.Valid()) return 0;
    auto parser = std::make_unique<CMultipartParser>();
    std::vector<std::uint8_t> block(kReceiveBlock);
    for (;;) {
        const ssize_t n = s.Recv(block.data(), block.size());
        if (n <= 0) {
            if (!Woken()) Log(StrFormat("CHttp: HttpRecv error = %d ", s.LastError()) + Node(a, port));
            return 0;
        }
        const CMultipartParser::Result r =
            parser->Feed(block.data(), static_cast<std::size_t>(n), [&](const std::uint8_t* frame, std::size_t length) {
                picture.assign(frame, frame + length);
                return false;
            });
        switch (r) {
            case CMultipartParser::Result::Stopped: return static_cast<int>(picture.size());
            case CMultipartParser::Result::StatusRefused: return 0;
            case CMultipartParser::Result::SizeError: Log("CHttp: MotionJpeg data size error " + Node(a, port)); return 0;
            case CMultipartParser::Result::HeaderError:
                Log(Mb("CHttp: Header size error HTTP Headerサイズが不正です。 ") + Node(a, port));
                return 0;
            case CMultipartParser::Result::Ok: break;
        }
    }
}

void CHttp::ReceiveMotionJpeg(CAMSLOT& slot, StreamSink& sink) {
    std::unique_ptr<CMultipartParser> parser;
    std::vector<std::uint8_t> block;
    try {
        parser = std::make_unique<CMultipartParser>();
        block.resize(kReceiveBlock);
    } catch (const std::bad_alloc&) {
        ThreadLog::Write(Mb("CHttp: GlobalAlloc error メモリが確保できませんでした。"));
        sink.OnEnd(slot);
        return;
    }
    const CamSlotConfig& cfg = slot.config;
    const auto stopRequested = [&slot] { return slot.State() == kSlotStopRequested; };
    sink.OnStart(slot);

    // Every line the camera causes on this thread (the client's, the decoder's, the
    // writers') and on its preset commands' threads goes through one folded log with its
    // node: a camera that stays down, keeps failing the same way, drops after every
    // frame or sends pictures that do not decode logs each line once, then a count once
    // a minute, across its reconnections.
    const std::string node = Node(cfg.address, cfg.port);
    const ThreadLog::Route route = ThreadLog::MakeRoute(node);
    const ThreadLog::Scope routed(route);
    // A connection that gave no usable reply: closed, its line folded, and after the
    // pause the tile shows why nothing comes. The loop then connects again.
    const auto failConnection = [&](Socket& s, const std::string& text) {
        CloseSocket(s);
        if (stopRequested()) return;
        Log(text);
        Pause();
        slot.connectError.store(1, std::memory_order_relaxed);
        sink.OnReceiveFailed(slot);
    };

    std::uint64_t droppedParts = 0;
    while (!stopRequested()) {
        Socket s = OpenRequest(cfg.address, cfg.port, slot.User(), cfg.password, cfg.streamPath);
        if (!s.Valid()) {
            if (stopRequested()) break;
            Pause();
            slot.connectError.store(1, std::memory_order_relaxed);
            sink.OnConnectFailed(slot);
            continue;
        }
        parser->Reset();
        sink.OnConnected(slot);

        bool statusPassed = false;  // the connect error clears once the reply's status passed
        const auto passStatus = [&] {
            if (statusPassed) return;
            statusPassed = true;
            slot.connectError.store(0, std::memory_order_relaxed);
        };
        while (!stopRequested()) {
            const ssize_t n = s.Recv(block.data(), block.size());
            if (n <= 0) {
                failConnection(s, StrFormat("CHttp: HttpRecv error = %d ", s.LastError()) + node);
                break;
            }
            const CMultipartParser::Result r =
                parser->Feed(block.data(), static_cast<std::size_t>(n), [&](const std::uint8_t* frame, std::size_t length) {
                    passStatus();  // before the frame, so no frame is seen with the last error
                    sink.OnFrame(slot, frame, length);
                    return true;
                });
            if (r == CMultipartParser::Result::StatusRefused) {
                failConnection(s, "CHttp: HttpRecv HTTP ProcResult Code = " + parser->StatusText() + " " + node);
                break;
            }
            passStatus();
            if (parser->DroppedParts() != droppedParts) {
                // Otherwise a camera whose Content-Length does not fit its pictures
                // would record nothing without a word.
                droppedParts = parser->DroppedParts();
                Log("CHttp: MotionJpeg part dropped, no whole JPEG picture (FF D8 ... FF D9) in its Content-Length [" +
                    slot.Name() + "] " + node);
            }
            if (r == CMultipartParser::Result::SizeError) {
                // A camera sending larger pictures than the frame buffer takes would
                // otherwise be reconnected without rest: pause as after other failures.
                Log("CHttp: MotionJpeg data size error " + node);
                CloseSocket(s);
                if (!stopRequested()) Pause();
                break;
            }
            if (r == CMultipartParser::Result::HeaderError) {
                // Endless header lines, a page that is no stream, parts without a length:
                // one bad reply, and the camera is asked again like after any other.
                failConnection(s, Mb("CHttp: Header size error HTTP Headerサイズが不正です。 ") + node);
                break;
            }
            // The counts of a camera that works again are told once their minute is over.
            route.log->Flush(Clock::Current().SteadyNow());
            sink.OnBlock(slot);
        }
    }
    route.log->FlushAll();
    sink.OnEnd(slot);
}
