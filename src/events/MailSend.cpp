/*
 * Sends one mail over a plain socket, with an optional POP3 login first. MailSendMain takes a
 * settings snapshot and checks every field for line breaks. For each server it then calls
 * ConnectClient and then RunSession. RunSession uses a ReplyReader to gather one whole reply at a
 * time and hands it to cmp_popdata or cmp_smtpdata. These move m_state and send the next command
 * through SendAll. After the 354 reply, SendMessage streams the dot-stuffed MIME message. Every
 * send moves m_replyEnd forward. LimitWaits bounds each wait by m_replyEnd, and also by
 * m_sessionEnd until m_dataOut is set.
 */
#include "events/MailSend.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "events/MailEncoding.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>

namespace {

// A send call may take only part of the data. After 100 calls with bytes still left, SendAll gives
// up even though no call failed.
constexpr int kMaxSendCalls = 100;
constexpr std::size_t kMaxLine = 4096;      // bytes of one reply line
constexpr std::size_t kMaxReplyLines = 100;  // lines of one reply
constexpr const char* kBoundary = "theboundary";

// A line of the mail client's, through the caller's fold when it gives one.
void WriteMailLine(FoldedLog* log, const std::string& text, const std::string& overflow = {}) {
    // With a fold, the steady clock's time and the overflow text go to it. Without one, the line
    // goes straight to the event log.
    if (log)
        log->Write(text, Clock::Current().SteadyNow(), overflow);
    else
        theEventLog->Write(text);
}

void Box(const std::string& text) { UserNotices().PostMessageBox(Mb(text), NoticeIcon::Error); }

// Reads CR LF (or LF) terminated lines from a socket, bounded in length and count, each
// receive within the time that limit gives.
class ReplyReader {
public:
    // The limit is called before each receive. Bytes that arrive after a line end stay in m_buffer
    // for the next call.
    ReplyReader(Socket& socket, std::function<bool()> limit) : m_socket(socket), m_limit(std::move(limit)) {}

    // One line without its line end; nullopt on a receive error, time-out, close, an
    // over-long line or when the limit says no time is left.
    std::optional<std::string> Line() {
        for (;;) {
            // A previous receive may already have brought in the next line, so the buffer is
            // searched before any new receive.
            const std::size_t eol = m_buffer.find('\n');
            if (eol != std::string::npos) {
                std::string line = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            // Only a buffer with no LF is measured against kMaxLine. The limit also sets the
            // socket time-outs, so each Recv waits at most until the reply's deadline.
            if (m_buffer.size() > kMaxLine || !m_limit()) return std::nullopt;
            char chunk[1024];
            const ssize_t n = m_socket.Recv(chunk, sizeof chunk);
            // Zero means the peer closed the connection. A negative value means an error or a
            // time-out.
            if (n <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // A whole SMTP reply: continuation lines ("250-...") up to the last line, joined
    // with CR LF. nullopt as for Line().
    std::optional<std::string> SmtpReply() {
        std::string reply;
        for (std::size_t count = 0; count < kMaxReplyLines; ++count) {
            std::optional<std::string> line = Line();
            if (!line) return std::nullopt;
            reply += *line;
            reply += "\r\n";
            // "250-SIZE" is followed by more lines, while "250 OK" ends the reply. A line shorter
            // than 4 characters, such as "250", also ends it.
            if (line->size() < 4 || (*line)[3] != '-') return reply;
        }
        // A reply with more than kMaxReplyLines lines is treated like a receive error.
        return std::nullopt;
    }

private:
    Socket& m_socket;
    std::function<bool()> m_limit;
    std::string m_buffer;
};

// The last line of a reply (the one that carries the outcome).
std::string_view LastLine(std::string_view reply) {
    // The final CR LF is dropped so that rfind finds the separator before the last line. For
    // example, "250-a\r\n250 b\r\n" gives "250 b".
    if (reply.ends_with("\r\n")) reply.remove_suffix(2);
    const std::size_t at = reply.rfind("\r\n");
    return at == std::string_view::npos ? reply : reply.substr(at + 2);
}

// A reply as a refusal keeps it: its last line, bounded.
std::string LoggedReply(std::string_view reply) { return TextCodec::Truncate(LastLine(reply), CMailSend::kLoggedReply); }

// The code a reply line begins with (three digits), else 0.
int ReplyCode(std::string_view line) {
    if (line.size() < 3) return 0;
    for (std::size_t i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9') return 0;
    // For example, "550 x" gives 550, while "55x" gives 0.
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool PermanentRefusal(std::string_view line) {
    const int code = ReplyCode(line);
    return code >= 500 && code <= 599;
}

enum class ReplyClass { None, Greeting, Closing, Done, StartData };

// Only these four prefixes drive the SMTP states. Any other reply, including 251 or 252, is None,
// and the states treat it as unexpected.
ReplyClass ClassOf(std::string_view line) {
    if (line.starts_with("220")) return ReplyClass::Greeting;
    if (line.starts_with("221")) return ReplyClass::Closing;
    if (line.starts_with("250")) return ReplyClass::Done;
    if (line.starts_with("354")) return ReplyClass::StartData;
    return ReplyClass::None;
}

// "+OK" alone or followed by a blank (RFC 1939).
bool PopPositive(std::string_view line) { return line.starts_with("+OK") && (line.size() == 3 || line[3] == ' '); }

std::string Bracketed(const std::string& address) {
    // An address that is already bracketed is kept. "a@b" becomes "<a@b>".
    if (address.size() >= 2 && address.front() == '<' && address.back() == '>') return address;
    return "<" + address + ">";
}

// Every line break of the text as CR LF.
std::string NormalizeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone CR, a CR LF and a lone LF each become one CR LF. For example, "a\r\nb\nc\r" gives
        // "a\r\nb\r\nc\r\n".
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsPlainAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// A header parameter value between double quotes: printable ASCII as it is, anything
// else as one ISO-2022-JP encoded word.
std::string QuotedParameter(const std::string& value) {
    bool plain = true;
    for (unsigned char c : value)
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') plain = false;
    if (plain) return "\"" + value + "\"";
    return "\"=?ISO-2022-JP?B?" + EncodeBase64Str(SjisToJis(value)) + "?=\"";
}

const char* SmtpCodeText(int code) {
    switch (code) {
    case 211: return "システムの状態、またはシステムヘルプの応答を受信しました。";
    case 214: return "ヘルプメッセージを受信しました。";
    case 220: return "サービス開始メッセージを受信しました。";
    case 221: return "サービスの転送チャンネルが閉じられました。";
    case 250: return "要求されたメールアクションは正常処理されました。";
    case 251: return "ユーザがローカルでないので転送されます。";
    case 252: return "ユーザの確認はできませんが、配信を試みます。";
    case 354: return "メール本文入力開始メッセージを受信しました。";
    case 421: return "サービスが利用可能ではありません。転送チャンネルが閉じられました。";
    case 450: return "メールボックスが利用不可のため要求が受付られませんでした。（ビジーなど）";
    case 451: return "コマンド中止メッセージを受信しました。";
    case 452: return "システムのストレージが足りません。要求アクションは中止されました";
    case 500: return "構文エラー、コマンドが解釈エラー。";
    case 501: return "パラメータや引数の構文エラー。";
    case 502: return "要求コマンドが実装されていません。";
    case 503: return "要求コマンドの並びが間違っています。";
    case 504: return "要求コマンドパラメータが実装されていませんでした。";
    case 530: return "コマンドの実行には認証が必要です。";
    case 534: return "認証システムが弱すぎます。";
    case 535: return "認証が拒否されました。";
    case 538: return "暗号化が必要です。";
    case 550:
        return "メールボックスが利用不可のため要求受付できません。\n"
               "メールアドレスが間違っている場合があります。メールアドレスをご確認ください。";
    case 551: return "ユーザがローカルでないので転送リトライが必要です。";
    case 552: return "コマンドは中止されました。（ストレージの割当を超過した）";
    case 553: return "要求受付できません。（メールボックス名が正しくないなど）";
    case 554: return "トランザクションが失敗しました。またはSMTPサービスがありません。";
    default:
        return "サポート外のレスポンスコードを受信しました。\n"
               "問題が解決しない場合は、開発者に問い合わせてください。";
    }
}

// The first IPv4 address of a host name or dotted address.
bool ResolveHost(const std::string& host, IPv4Address& out) {
    // An empty host, or one that holds a line break, fails before any lookup.
    if (host.empty() || HasLineBreak(host)) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // AF_INET limits the lookup to IPv4, and only the first entry of the list is used.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    const auto* sa = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    // s_addr is already in network byte order and is copied as its 4 bytes.
    std::memcpy(out.data(), &sa->sin_addr.s_addr, 4);
    ::freeaddrinfo(list);
    return true;
}

}  // namespace

MailLog::MailLog()
    : FoldedLog(
          [](const std::string& line) {
              // A line is written only while the event log exists.
              if (theEventLog.Exists()) theEventLog->Write(line);
          },
          kPeriod) {}

// The explicit length 3 keeps the NUL in the set. Built from the literal alone, the view would
// stop at the NUL and hold only CR and LF.
bool HasLineBreak(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

std::string MailDate(std::time_t when) {
    // The day and month names are fixed English names, as the Date header needs, whatever the
    // machine's locale is.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    ::localtime_r(&when, &tm);
    // tm_gmtoff is in seconds east of UTC. For example, 32400 gives 540 minutes and "+0900", and
    // -16200 gives -270 and "-0430".
    const long offset = tm.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    return StrFormat("%s, %02d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon],
                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', magnitude / 60,
                     magnitude % 60);
}

void ShowSmtpError(const std::string& reply, FoldedLog* log) {
    std::string text(reply);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // atoi reads the leading digits, so "535 5.7.8 ..." gives 535. A reply that does not begin
    // with digits gives 0, which falls to the default text.
    const int code = std::atoi(text.c_str());
    const std::string line = Mb("エラーコード：") + text + "\n" + Mb(SmtpCodeText(code));
    UserNotices().PostMessageBox(line, NoticeIcon::Error);
    // The reply is the server's own text: beyond the texts folded apart, one line stands for them.
    WriteMailLine(log, line, Mb("エラーコード：") + "(other replies)");
}

CMailSend::CMailSend(MailClientOptions options) : m_options(options) {}

void CMailSend::Log(const std::string& text) { WriteMailLine(m_options.log, text); }

void CMailSend::Fail(int showMessages, const char* logLine, const char* boxText) {
    // The state always becomes kFailed. The box and the log line appear only with showMessages,
    // and only when their text is given.
    m_state = kFailed;
    if (showMessages && boxText) Box(boxText);
    if (showMessages && logLine) Log(Mb(logLine));
}

int CMailSend::MailSendMain(int showMessages, const std::string& body, const std::string& picturePath,
                            const std::string& pictureName) {
    m_body = body;
    m_picturePath = picturePath;
    m_pictureName = pictureName;
    // One deadline covers both the POP login and the SMTP dialogue of this call.
    m_sessionEnd = std::chrono::steady_clock::now() + m_options.sessionLimit;
    m_dataOut = false;
    // These are reset per call, so Refusals and RefusedForGood describe only the latest mail.
    m_refusals.clear();
    m_refusedForGood = false;
    const std::shared_ptr<const SettingsBlock> settings = SettingsSnapshot();
    // With no sender, or with no recipient at all, the result is 1 and nothing is shown or logged.
    if (settings->MAILFROM.empty() ||
        (settings->MAILTO1.empty() && settings->MAILTO2.empty() && settings->MAILTO3.empty()))
        return 1;

    // Nothing that goes into a command or a header may end a line of its own.
    const std::pair<const char*, const std::string*> fields[] = {
        {"MAILFROM", &settings->MAILFROM}, {"MAILTO1", &settings->MAILTO1}, {"MAILTO2", &settings->MAILTO2},
        {"MAILTO3", &settings->MAILTO3},   {"SUBJECT", &settings->SUBJECT}, {"USERID", &settings->USERID},
        {"PSW", &settings->PSW}};
    for (const auto& [key, value] : fields) {
        if (!HasLineBreak(*value)) continue;
        const std::string text = Mb("メール設定に改行文字が含まれています。") + " [" + key + "]";
        if (showMessages) UserNotices().PostMessageBox(text, NoticeIcon::Error);
        Log("MailSendMain: " + text);
        return 1;
    }

    // The POP login must reach kSent before SMTP starts. Its socket is closed so that m_socket can
    // be reused.
    if (settings->POPEBL == 1) {
        m_state = 0;
        if (ConnectClient(Server::Pop, m_options.popPort, settings->POPSVR, showMessages) != 0) return 1;
        const int state = RunSession(Server::Pop, showMessages);
        m_socket.Close();
        if (state != kSent) return 1;
    }

    // Each dialogue starts in state 0, waiting for the server's greeting.
    m_state = 0;
    if (ConnectClient(Server::Smtp, m_options.smtpPort, settings->SMTPSVR, showMessages) != 0) return 1;
    const int state = RunSession(Server::Smtp, showMessages);
    m_socket.Close();
    return state == kSent ? 0 : 1;
}

bool CMailSend::LimitWaits(TimePoint end) {
    // Once the data is out, its reply and QUIT have only their own deadlines.
    const TimePoint limit = m_dataOut ? end : std::min(end, m_sessionEnd);
    // Rounding up turns 0.4 ms left into 1 ms rather than 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    // Socket time-outs of 0 would wait for ever.
    return left.count() > 0 && m_socket.SetTimeouts(left, left);
}

int CMailSend::RunSession(Server server, int showMessages) {
    // The lambda reads m_replyEnd at each receive. SendAll moves it forward after each command, so
    // every reply gets its own deadline.
    ReplyReader reader(m_socket, [this] { return LimitWaits(m_replyEnd); });
    while (m_state != kSent && m_state != kFailed) {
        std::optional<std::string> reply;
        if (server == Server::Smtp) {
            reply = reader.SmtpReply();
        } else if (std::optional<std::string> line = reader.Line()) {
            // A POP3 reply is a single line. The CR LF gives it the same shape as an SMTP reply.
            reply = *line + "\r\n";
        }
        if (!reply) {
            // Once the data was taken (state 6 waits for the answer to QUIT), the mail
            // is sent whatever happens to the connection.
            if (server == Server::Smtp && m_state == 6) {
                m_state = kSent;
                break;
            }
            if (server == Server::Pop)
                Fail(showMessages, "MailSendMain: POPサーバー通信中に受信エラーが発生しました。",
                     "POPサーバー通信中に受信エラーが発生しました。");
            else
                Fail(showMessages, "MailSendMain: SMTPサーバー通信中に受信エラーが発生しました。",
                     "SMTPサーバー通信中に受信エラーが発生しました。");
            break;
        }
        if (server == Server::Smtp)
            cmp_smtpdata(*reply, showMessages);
        else
            cmp_popdata(*reply, showMessages);
    }
    // The state returned is kSent or kFailed.
    return m_state;
}

int CMailSend::ConnectClient(Server server, std::uint16_t port, const std::string& host, int showMessages) {
    const bool smtp = server == Server::Smtp;
    IPv4Address address{};
    if (!ResolveHost(host, address)) {
        if (showMessages) {
            Box(smtp ? "SMTPサーバーの名前解決に失敗しました。\nSMTPサーバーアドレス、または、DNSサーバーの設定を確認してください"
                     : "POPサーバーの名前解決に失敗しました。\nPOPサーバーアドレス、または、DNSサーバーの設定を確認してください");
            Log(Mb(smtp ? "ConnectClient: SMTPサーバーの名前解決に失敗しました。"
                        : "ConnectClient: POPサーバーの名前解決に失敗しました。"));
        }
        return 1;
    }
    // A socket that cannot be created returns 1 without a message.
    if (!m_socket.Create(m_options.waker)) return 1;
    // These time-outs are set first, and LimitWaits narrows them before the connect.
    if (!m_socket.SetTimeouts(m_options.timeout, m_options.timeout)) {
        if (showMessages) Box("通信設定エラー（受信タイムアウト）");
        Log(Mb("CMailSend:通信設定エラー（受信タイムアウト）"));
        m_socket.Close();
        return 1;
    }
    // The connect waits as long as a send may, within the whole send's limit.
    if (!LimitWaits(std::chrono::steady_clock::now() + m_options.timeout) || !m_socket.Connect(address, port)) {
        if (showMessages) {
            Box(smtp ? "SMTPサーバーに接続できませんでした。\nSMTPサーバーアドレス、または、DNSサーバーの設定を確認してください"
                     : "POPサーバーに接続できませんでした。\nPOPサーバーアドレス、または、DNSサーバーの設定を確認してください");
            Log(Mb(smtp ? "ConnectClient: SMTPサーバーに接続できませんでした。"
                        : "ConnectClient: POPサーバーに接続できませんでした。"));
        }
        m_socket.Close();
        return 1;
    }
    // The greeting must arrive within one time-out of the connect.
    m_replyEnd = std::chrono::steady_clock::now() + m_options.timeout;  // for the greeting
    return 0;
}

int CMailSend::SendAll(Server server, std::string_view data, int showMessages) {
    // A partial send moves the view forward and the loop goes on until every byte is out.
    for (int calls = 0; !data.empty(); ++calls) {
        if (calls == kMaxSendCalls) {
            Log(server == Server::Smtp ? "MailData_Send: send retryup" : "cmp_popdata: send retryup");
            return -1;
        }
        // When no time is left, LimitWaits returns false and this is handled as a send error.
        const ssize_t n = LimitWaits(std::chrono::steady_clock::now() + m_options.timeout)
                              ? m_socket.Send(data.data(), data.size())
                              : -1;
        if (n < 0) {
            if (showMessages) {
                if (server == Server::Smtp) {
                    Box("SMTPサーバー通信中に送信エラーが発生しました。");
                    Log(Mb("MailData_Send: SMTPサーバー通信中に送信エラーが発生しました。"));
                } else {
                    Box("POPサーバー通信中に送信エラーが発生しました。");
                    Log(Mb("cmp_popdata: POPサーバー通信中に送信エラーが発生しました。"));
                }
            }
            return -1;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    // The answer to what was sent is due within the time-out from now.
    m_replyEnd = std::chrono::steady_clock::now() + m_options.timeout;
    return 0;
}

int CMailSend::MailData_Send(std::string_view data, int showMessages) {
    // Dot-stuffing: a line of the data that begins with '.' gets a second one.
    std::string stuffed;
    stuffed.reserve(data.size() + 16);
    for (char c : data) {
        // m_atLineStart carries across calls, so a '.' that opens the next piece after a piece
        // ending in LF is still doubled. For example, ".x\r\n.y" becomes "..x\r\n..y".
        if (m_atLineStart && c == '.') stuffed += '.';
        stuffed += c;
        m_atLineStart = c == '\n';
    }
    return SendAll(Server::Smtp, stuffed, showMessages);
}

int CMailSend::SendCommand(Server server, const std::string& command, int showMessages) {
    return SendAll(server, command + "\r\n", showMessages);
}

void CMailSend::cmp_popdata(const std::string& reply, int showMessages) {
    const std::shared_ptr<const SettingsBlock> settings = SettingsSnapshot();
    const bool positive = PopPositive(LastLine(reply));
    // State 6 is waiting for the answer to QUIT. A positive reply ends as sent and a negative one
    // as failed.
    if (m_state == 6) {
        m_state = positive ? kSent : kFailed;
        return;
    }
    // What each state sends on a positive reply, and what a negative one means.
    const char* refusal = nullptr;
    std::string command;
    int next = kFailed;
    switch (m_state) {
    case 0:
        refusal = "POPサーバーのサービスが利用可能ではありません。";
        command = "USER " + settings->USERID;
        next = 1;
        break;
    case 1:
        refusal = "ユーザIDの認証に失敗しました。";
        command = "PASS " + settings->PSW;
        // The POP states go 0, 1, 5, 6. States 2 to 4 are never used for POP.
        next = 5;
        break;
    case 5:
        refusal = "パスワードの認証に失敗しました。";
        command = "QUIT";
        next = 6;
        break;
    default:
        m_state = kFailed;
        return;
    }
    if (positive) {
        // If the command cannot be sent, the session fails even on a positive reply.
        m_state = SendCommand(Server::Pop, command, showMessages) == 0 ? next : kFailed;
        return;
    }
    m_state = kFailed;
    if (showMessages) {
        Box(refusal);
        Log(Mb(std::string("cmp_popdata: ") + refusal));
    }
}

void CMailSend::cmp_smtpdata(const std::string& reply, int showMessages) {
    const std::shared_ptr<const SettingsBlock> settings = SettingsSnapshot();
    const ReplyClass kind = ClassOf(LastLine(reply));
    // The new state is next when the command went out in full, otherwise kFailed.
    auto send = [&](const std::string& command, int next) {
        m_state = SendCommand(Server::Smtp, command, showMessages) == 0 ? next : kFailed;
    };
    auto unexpected = [&] {
        m_state = kFailed;
        if (showMessages) ShowSmtpError(reply, m_options.log);
    };
    const std::string* recipients[] = {&settings->MAILTO1, &settings->MAILTO2, &settings->MAILTO3};
    switch (m_state) {
    case 0:
        // The SMTP states go 0 (greeting), 1 (HELO), 2 (RSET), 3 (MAIL FROM or RCPT TO), 4 (last
        // RCPT TO), kDataSent, 5 (end of data) and 6 (QUIT).
        if (kind == ReplyClass::Greeting) return send("HELO home", 1);
        return unexpected();
    case 1:
        if (kind == ReplyClass::Done) return send("RSET", 2);
        return unexpected();
    case 2:
        if (kind != ReplyClass::Done) return unexpected();
        m_recipient = 0;
        m_accepted = 0;
        m_asked.clear();
        // Clearing m_asked before this marks the next state-3 reply as the answer to MAIL FROM.
        return send("MAIL FROM:" + Bracketed(settings->MAILFROM), 3);
    case 3: {
        // The reply to MAIL FROM, or to a RCPT TO with more recipients to come.
        if (m_asked.empty()) {
            if (kind != ReplyClass::Done) return unexpected();
        } else if (!TakeRecipientReply(reply, showMessages)) {
            return;
        }
        while (m_recipient < 3 && recipients[m_recipient]->empty()) ++m_recipient;
        if (m_recipient >= 3) return send("DATA", kDataSent);  // no recipient at all: the server refuses the data
        m_asked = *recipients[m_recipient++];
        bool more = false;
        // State 3 is chosen when another recipient is still to be asked, and state 4 when this one
        // is the last.
        for (int i = m_recipient; i < 3; ++i) more = more || !recipients[i]->empty();
        return send("RCPT TO:" + Bracketed(m_asked), more ? 3 : 4);
    }
    case 4:
        // The reply to the last RCPT TO.
        if (!TakeRecipientReply(reply, showMessages)) return;
        if (m_accepted > 0) return send("DATA", kDataSent);
        m_refusedForGood = true;  // every recipient refused for good
        m_state = kFailed;
        return;
    case kDataSent:
        if (kind == ReplyClass::StartData) {
            // The data starts at a line start, so a '.' that begins the headers would be doubled.
            m_atLineStart = true;
            if (!SendMessage(showMessages)) {
                m_state = kFailed;
                return;
            }
            // State 5 waits for the reply to the end of the data.
            m_state = 5;
            return;
        }
        return unexpected();
    case 5:
        // Only a 250 after the data means the server took the mail; from then on it is
        // sent, whatever becomes of QUIT (sent without messages) and the connection.
        if (kind != ReplyClass::Done) {
            if (PermanentRefusal(LastLine(reply))) {
                m_refusedForGood = true;
                // An empty recipient marks this refusal as one of the data rather than of a
                // recipient.
                m_refusals.push_back({std::string(), LoggedReply(reply)});
            }
            return unexpected();
        }
        // A QUIT that cannot be sent still counts as sent, because the server already took the
        // mail.
        m_state = SendCommand(Server::Smtp, "QUIT", 0) == 0 ? 6 : kSent;
        return;
    case 6:
        m_state = kSent;
        return;
    default:
        m_state = kFailed;
        return;
    }
}

bool CMailSend::TakeRecipientReply(const std::string& reply, int showMessages) {
    const std::string_view line = LastLine(reply);
    if (ClassOf(line) == ReplyClass::Done) {
        ++m_accepted;
        return true;
    }
    // An event mail leaves out a recipient refused for good and goes to the others.
    if (!showMessages && PermanentRefusal(line)) {
        m_refusals.push_back({m_asked, LoggedReply(reply)});
        return true;
    }
    m_state = kFailed;
    if (showMessages) ShowSmtpError(reply, m_options.log);
    return false;
}

bool CMailSend::SendMessage(int showMessages) {
    const std::shared_ptr<const SettingsBlock> settings = SettingsSnapshot();
    // A picture is attached only when both its path and its name are given.
    const bool withPicture = !m_picturePath.empty() && !m_pictureName.empty();
    std::string picture;
    // The whole file is read before any header goes out. A read failure ends the session as
    // failed.
    if (withPicture && !AtomicFile::ReadAll(TextCodec::ToFsName(m_picturePath), picture)) {
        Log("cmp_smtpdata: CreateFile Error [" + m_picturePath + "]");
        return false;
    }

    auto piece = [&](const std::string& data, const char* failure) {
        if (MailData_Send(data, showMessages) == 0) return true;
        Log(Mb(failure));
        return false;
    };

    std::string header = "Date: " + MailDate(Clock::Current().EpochNow()) + "\r\n";
    header += "From: " + settings->MAILFROM + "\r\n";
    std::string to;
    for (const std::string* r : {&settings->MAILTO1, &settings->MAILTO2, &settings->MAILTO3}) {
        if (r->empty()) continue;
        // Recipients after the first follow a comma, a CR LF and a space, which folds the To
        // header onto continuation lines.
        if (!to.empty()) to += ",\r\n ";
        to += *r;
    }
    header += "To: " + to + "\r\n";
    if (IsPlainAscii(settings->SUBJECT))
        header += "Subject: " + settings->SUBJECT + "\r\n";
    else
        header += "Subject: =?ISO-2022-JP?B?" + EncodeBase64Str(SjisToJis(settings->SUBJECT)) + "?=\r\n";
    if (!piece(header, "cmp_smtpdata: header & subject send error")) return false;

    const std::string textHeader = "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
                                   "Content-Transfer-Encoding: 7bit\r\n\r\n";
    const std::string text =
        showMessages ? SjisToJis(Mb("テストメール")) : SjisToJis(NormalizeLineEnds(m_body + "\r\n"));
    std::string mime = "MIME-Version: 1.0\r\nX-Mailer: Kavorn\r\n";
    if (!withPicture) {
        if (!piece(mime + textHeader, "cmp_smtpdata: message header send error")) return false;
        if (!piece(text, "cmp_smtpdata: mail message send error")) return false;
    } else {
        mime += std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n";
        mime += "Content-Transfer-Encoding: 7bit\r\n\r\n";
        mime += std::string("--") + kBoundary + "\r\n" + textHeader;
        if (!piece(mime, "cmp_smtpdata: message header send error")) return false;
        if (!piece(text, "cmp_smtpdata: mail message send error")) return false;
        std::string part = std::string("--") + kBoundary + "\r\n";
        part += "Content-Type: image/jpeg;\r\n name=" + QuotedParameter(m_pictureName) + "\r\n";
        part += "Content-Disposition: attachment;\r\n filename=" + QuotedParameter(m_pictureName) + "\r\n";
        part += "Content-Transfer-Encoding: base64\r\n\r\n";
        if (!piece(part, "cmp_smtpdata: header for jpeg send error")) return false;
        const std::string encoded =
            EncodeBase64Lines(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size());
        if (!piece(encoded, "cmp_smtpdata: メール添付データ送信エラー")) return false;
        if (!piece(std::string("--") + kBoundary + "--\r\n", "cmp_smtpdata: eof data send error")) return false;
    }
    // If the data ended at a line start, ".\r\n" alone ends it. Otherwise a CR LF goes first so
    // that the dot stands on its own line.
    if (SendAll(Server::Smtp, m_atLineStart ? ".\r\n" : "\r\n.\r\n", showMessages) != 0) return false;
    m_dataOut = true;
    // m_dataOut frees the coming waits from the session limit, so only this longer deadline bounds
    // the reply to the data.
    m_replyEnd = std::chrono::steady_clock::now() + m_options.dataReplyTimeout;
    return true;
}
