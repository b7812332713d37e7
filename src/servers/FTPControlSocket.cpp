/*
 * Runs one FTP control connection: it turns received bytes into command lines, answers each one,
 * and manages the login, the path and rights checks, and the passive or active data connection
 * used for LIST, RETR and STOR. OnReceive queues whole lines in m_pending, and ProcessPending runs
 * them one at a time until a command starts a wait in m_wait, such as a held-back login reply or a
 * data connection that is not yet connected. Tick, which NextDeadline tells the owner when to
 * call, settles that wait and then resumes the queue. A finished transfer only sets
 * m_transferDone, and HandleTransferDone drops the data connection after each command, data event
 * and tick.
 */
#include "servers/FTPControlSocket.h"

#include "app/Share.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "servers/FtpConnection.h"
#include "servers/FtpDataConnection.h"
#include "servers/FtpListing.h"
#include "servers/FtpPath.h"
#include "servers/FtpSessionHost.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Only ASCII a to z change; every other byte, including those of multi-byte text, passes through
// unchanged.
std::string Upper(std::string word) {
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return word;
}

// Removes every trailing slash, so "/a/b//" gives "/a/b" and "/" gives the empty string, which the
// callers treat as a case of its own.
std::string WithoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// A decimal number 0..255 and nothing else.
bool ByteNumber(const std::string& text, int& out) {
    // At most three digits, so v stays below 1000 before the range check. "256" gets through the
    // digit loop and is refused at the end, while "" and "1a" are refused earlier; out is left
    // unchanged on failure.
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > 255) return false;
    out = v;
    return true;
}

// The same reply is used for a wrong password and for a login refused after too many failures, so
// the client sees no difference between the two.
constexpr const char* kLoginIncorrect = "530 Not logged in, user or password incorrect!";
// Of a user name written to the log.
constexpr std::size_t kLoggedNameBytes = 64;

// Only these states are set back to kIdle when a transfer ends or is aborted; kNotLoggedIn is
// never touched here.
bool IsTransferState(int state) {
    return state == CFTPControlSocket::kListing || state == CFTPControlSocket::kReceiving ||
           state == CFTPControlSocket::kSending;
}

}  // namespace

// m_lines gets the same maxLine limit that OnReceive reports when a line overflows.
CFTPControlSocket::CFTPControlSocket(IFtpSessionHost& host, IFtpConnection& connection)
    : m_host(host), m_connection(connection), m_lines(host.Options().maxLine) {}

// Removes this session's entry from the host's client list before the object goes, then drops any
// data connection.
CFTPControlSocket::~CFTPControlSocket() {
    SetListed({});
    DestroyDataConnection();
}

std::string CFTPControlSocket::PeerAddress() const { return IPv4Text(m_connection.Peer().address); }

void CFTPControlSocket::Trace(const std::string& text) {
    m_host.AddTraceLine(StrFormat("[%u] %s", m_connection.ThreadId(), text.c_str()));
}

// Returns 1 when the reply went out and 0 when the session is already closed or sending fails. A
// failed send closes the session, so every later reply becomes a no-op.
int CFTPControlSocket::SendResponse(const std::string& text) {
    if (m_closed) return 0;
    m_connection.NoteActivity();  // before the client can see the reply
    if (m_connection.Send(text + "\r\n")) {
        Trace(text);
        return 1;
    }
    m_closed = true;
    m_connection.Close();
    Trace("Could not send reply, disconnected.");
    return 0;
}

// Only complete lines are queued. Bytes after the last line end stay in m_lines until a later
// block completes them or they pass maxLine.
void CFTPControlSocket::OnReceive(std::string_view block) {
    if (m_closed) return;
    std::vector<std::string> lines;
    const bool fits = m_lines.Append(block, lines);
    if (!lines.empty()) m_connection.NoteActivity();  // bytes without a line end are no activity
    for (std::string& line : lines) m_pending.push_back(std::move(line));
    if (!fits) {
        const std::size_t max = m_host.Options().maxLine;
        m_host.PeerLog(StrFormat("CFTPControlSocket: command line longer than %zu bytes from %s, disconnected", max,
                                 PeerAddress().c_str()),
                       StrFormat("CFTPControlSocket: command line longer than %zu bytes from other addresses, disconnected",
                                 max));
        // Lines completed in this same block are dropped too, so no command runs after the
        // refusal. The 500 reply goes out before m_closed is set, because SendResponse does
        // nothing once the session is closed.
        m_pending.clear();
        SendResponse("500 Command line too long.");
        m_closed = true;
        m_connection.Close();
        return;
    }
    ProcessPending();
}

void CFTPControlSocket::ProcessPending() {
    // The loop stops as soon as a command starts a wait, so the commands behind it run only after
    // Tick clears the wait, and replies keep the order of the commands.
    while (!m_closed && m_wait == Wait::None && !m_pending.empty()) {
        const std::string line = std::move(m_pending.front());
        m_pending.pop_front();
        ProcessCommand(line);
        // A transfer that ended during the command loses its data connection before the next
        // command can start another.
        HandleTransferDone();
    }
}

// FinishTransfer only sets the flag. The data connection is reset here, after the call that ended
// the transfer has returned, for example after connection->OnPollEvents in OnDataEvents.
void CFTPControlSocket::HandleTransferDone() {
    if (!m_transferDone) return;
    m_transferDone = false;
    DestroyDataConnection();
}

// An empty reply sends nothing but still marks the data connection for removal.
void CFTPControlSocket::FinishTransfer(const std::string& reply) {
    if (IsTransferState(m_state)) m_state = kIdle;
    if (!reply.empty()) SendResponse(reply);
    m_transferDone = true;
}

// Also leaves passive mode, so the next transfer connects actively to the PORT or USER address
// unless PASV comes again.
void CFTPControlSocket::DestroyDataConnection() {
    m_passive.reset();
    m_active.reset();
    m_passiveMode = false;
}

void CFTPControlSocket::OnDataEvents(IFtpDataConnection* connection, short revents) {
    // Events for a connection that has already been replaced or reset are dropped; only the
    // pointer is compared.
    if (!connection || (connection != m_passive.get() && connection != m_active.get())) return;
    connection->OnPollEvents(revents);
    HandleTransferDone();
}

// Keeps at most one client-list entry per session: the old name is removed before the new one is
// added, and an empty name only removes.
void CFTPControlSocket::SetListed(const std::string& name) {
    if (!m_listedName.empty()) m_host.RemoveClient(m_listedName);
    m_listedName = name;
    if (!name.empty()) {
        const IPv4Endpoint peer = m_connection.Peer();
        m_host.AddClient(name, IPv4Text(peer.address), peer.port);
    }
}

// The word is everything before the first space, upper-cased; the argument is the rest verbatim.
// "retr a b.txt" gives RETR with "a b.txt", and "noop" gives NOOP with an empty argument. The
// trace leaves out PASS's argument.
void CFTPControlSocket::ProcessCommand(const std::string& line) {
    const std::size_t blank = line.find(' ');
    const std::string word = Upper(line.substr(0, blank));
    const std::string arg = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    Trace(word + " " + (word == "PASS" ? std::string() : arg));

    // Before a login only USER and PASS are handled; every other command, including QUIT, gets
    // 530.
    if (m_state == kNotLoggedIn && word != "USER" && word != "PASS") {
        SendResponse("530 Please login with USER and PASS.");
        return;
    }
    if (word == "USER") {
        OnUser(arg);
    } else if (word == "PASS") {
        OnPass(arg);
    } else if (word == "QUIT" || word == "BYE") {
        // Commands still queued after QUIT never run, because ProcessPending checks m_closed.
        SendResponse("221 " + m_host.GoodbyeMessage());
        m_closed = true;
        m_connection.Close();
    } else if (word == "TYPE") {
        // The argument is echoed without any check and is not stored.
        SendResponse("200 Type set to " + arg);
    } else if (word == "PWD") {
        SendResponse("257 \"" + m_currentDir + "\" is current directory.");
    } else if (word == "CDUP") {
        DoChangeDirectory("..");
    } else if (word == "CWD") {
        DoChangeDirectory(arg);
    } else if (word == "PORT") {
        OnPort(arg);
    } else if (word == "PASV") {
        OnPasv();
    } else if (word == "LIST") {
        OnList(arg);
    } else if (word == "RETR") {
        OnRetr(arg);
    } else if (word == "STOR") {
        OnStor(arg);
    } else if (word == "SIZE") {
        OnSize(arg);
    } else if (word == "DELE") {
        OnDele(arg);
    } else if (word == "RMD") {
        OnRmd(arg);
    } else if (word == "MKD") {
        OnMkd(arg);
    } else if (word == "ABOR") {
        OnAbor();
    } else if (word == "SYST") {
        SendResponse("215 UNIX Type: L8");
    } else if (word == "NOOP") {
        SendResponse("200 OK");
    } else {
        SendResponse("502 Command not implemented.");
    }
}

// A new USER logs the session out: it leaves the client list, returns to kNotLoggedIn, and the
// active data address goes back to the client's own address and port.
void CFTPControlSocket::OnUser(const std::string& arg) {
    SetListed({});
    m_state = kNotLoggedIn;
    m_userName = arg;
    const IPv4Endpoint peer = m_connection.Peer();
    m_dataAddress = IPv4Text(peer.address);
    m_dataPort = peer.port;
    SendResponse("331 Password required for " + m_userName);
}

// The reply is held back. Wait::LoginDelay halts ProcessPending, and Tick sends the reply once
// loginFailDelay has passed; with a 3 s delay, the reply and every command queued behind it wait 3
// s.
void CFTPControlSocket::LoginFailed(const FtpLoginName& login, const char* reply, const char* logText) {
    ++m_loginFailures;
    m_host.LoginFailed(logText, PeerAddress(), login);
    m_loginReply = reply;
    m_wait = Wait::LoginDelay;
    m_deadline = Clock::Current().SteadyNow() + m_host.Options().loginFailDelay;
}

// The reply is sent at once, without the delay, but still counts as a failure toward the closing
// limit.
void CFTPControlSocket::RefuseLogin(const FtpLoginName& login) {
    const std::string address = PeerAddress();
    const std::string name = TextCodec::Truncate(login.name, kLoggedNameBytes);
    m_host.PeerLog(StrFormat(login.camera ? "CFTPControlSocket: camera login of analog camera %s from %s refused (too many failed logins)"
                                          : "CFTPControlSocket: login of user %s from %s refused (too many failed logins)",
                             name.c_str(), address.c_str()),
                   "CFTPControlSocket: logins from other addresses refused (too many failed logins)");
    ++m_loginFailures;
    m_loginReply = kLoginIncorrect;
    SendDelayedLoginReply();
}

// Closes the session once failures reach maxLoginFailures. With a limit of 3, the third failure's
// reply is sent and then the connection closes with its queued commands dropped.
void CFTPControlSocket::SendDelayedLoginReply() {
    m_wait = Wait::None;
    if (!SendResponse(m_loginReply)) return;
    if (m_loginFailures < m_host.Options().maxLoginFailures) return;
    m_pending.clear();
    m_closed = true;
    m_connection.Close();
}

// PASS without an earlier USER counts as a failure under an empty login name and gets the same
// delay.
void CFTPControlSocket::OnPass(const std::string& arg) {
    if (m_userName.empty()) {
        LoginFailed({}, "503 Login with USER first.", "Login with USER first.");
        return;
    }
    // The camera login names its camera by the password: its failures count for that camera.
    const std::string cameraUser = m_host.CameraLoginUser();
    const bool cameraLogin = !cameraUser.empty() && TextCodec::EqualsNoCase(m_userName, cameraUser);
    const FtpLoginName login = cameraLogin ? FtpLoginName{arg, true} : FtpLoginName{m_userName, false};
    // Too many failures of the name from this address: no password is looked at.
    if (m_host.LoginRefused(PeerAddress(), login)) {
        RefuseLogin(login);
        return;
    }
    bool ok = false;
    // The password selects the camera. The account is built from the camera's directories with no
    // upload right.
    if (cameraLogin) {
        CCamera camera;
        if (m_host.GetAnalogCamera(arg, camera)) {
            m_camera = camera;
            CUser account;
            account.name = m_userName;
            account.password = arg;
            account.homeDir = camera.homeDir;
            account.mirrorDir = camera.mirrorDir;
            account.uploadRight = 0;
            m_account = account;
            ok = true;
            m_host.PeerLog(StrFormat("CFTPControlSocket: camera login of analog camera %s from %s", camera.name.c_str(),
                                     PeerAddress().c_str()),
                           StrFormat("CFTPControlSocket: camera login of analog camera %s from other addresses",
                                     camera.name.c_str()));
        }
    } else {
        CUser account;
        // An account without a password takes none.
        if (m_host.GetUser(m_userName, account) >= 0 && !account.password.empty() && account.password == arg &&
            account.loginRefused == 0) {
            m_account = account;
            ok = true;
        }
    }
    if (!ok) {
        LoginFailed(login, kLoginIncorrect, "Not logged in, user or password incorrect!");
        return;
    }
    // Only the session's first login gives up its admission; a later USER and PASS on the same
    // session skips this step. When the admission is lost, no 230 is sent and the state stays
    // kNotLoggedIn.
    if (!m_hasLoggedIn && !m_connection.LoggedIn()) {
        // Its place went to a newcomer meanwhile: the session ends it without a login.
        m_pending.clear();
        return;
    }
    // Every successful login starts at the virtual root.
    m_currentDir = "/";
    m_state = kIdle;
    m_hasLoggedIn = true;
    SetListed(m_userName);  // listed by the time the client learns of its login
    SendResponse("230 User successfully logged in.");
}

void CFTPControlSocket::OnPort(const std::string& arg) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = arg.find(',', at);
        parts.push_back(arg.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    int n[6] = {};
    bool ok = parts.size() >= 6;
    for (int i = 0; ok && i < 6; ++i) ok = ByteNumber(parts[static_cast<std::size_t>(i)], n[i]);
    // Built even when parsing failed; n starts zeroed, so no unset value is read before the check
    // below.
    const IPv4Address address{static_cast<std::uint8_t>(n[0]), static_cast<std::uint8_t>(n[1]),
                              static_cast<std::uint8_t>(n[2]), static_cast<std::uint8_t>(n[3])};
    const int port = n[4] * 256 + n[5];
    // Data goes only to the client itself, and never to a privileged port of it.
    if (!ok || port < 1024 || address != m_connection.Peer().address) {
        SendResponse("501 Illegal PORT command.");
        return;
    }
    m_dataAddress = IPv4Text(address);
    m_dataPort = port;
    SendResponse("200 Port command successful.");
}

// Any earlier data connection goes first, so a failed PASV leaves the session with none and in
// active mode.
void CFTPControlSocket::OnPasv() {
    DestroyDataConnection();
    std::uint16_t port = 0;
    int error = 0;
    std::unique_ptr<IFtpDataConnection> passive = m_connection.ListenPassive(*this, port, error);
    if (!passive) {
        DestroyDataConnection();
        // strerrordesc_np gives null for an unknown error number, hence the fallback text.
        const char* why = ::strerrordesc_np(error);
        if (!why) why = "unknown error";
        m_host.PeerLog(StrFormat("CFTPControlSocket: PASV from %s cannot listen (%s)", PeerAddress().c_str(), why),
                       StrFormat("CFTPControlSocket: PASV from other addresses cannot listen (%s)", why));
        SendResponse("421 Failed to create socket.");
        return;
    }
    m_passive = std::move(passive);
    // Announces the control connection's local address with dots turned into commas, plus the port
    // as high and low bytes; port 50000 is sent as 195,80.
    std::string address = IPv4Text(m_connection.Local().address);
    for (char& c : address)
        if (c == '.') c = ',';
    m_passiveMode = true;
    SendResponse(StrFormat("227 Entering Passive Mode (%s,%d,%d).", address.c_str(), port / 256, port % 256));
}

// Listing or entering a directory needs either the download or the upload right; an operation not
// in this switch always passes.
bool CFTPControlSocket::CheckAccessRights(int op) const {
    switch (op) {
        case kRead: return m_account.downloadRight != 0;
        case kWrite: return m_account.uploadRight != 0;
        case kThird: return m_account.thirdRight != 0;
        case kDelete: return m_account.deleteRight != 0;
        case kMakeDir: return m_account.makeDirRight != 0;
        case kListOrEnter: return m_account.downloadRight != 0 || m_account.uploadRight != 0;
        default: return true;
    }
}

// Resolves the parent directory first. "a/b.txt" has parent "a", "b.txt" has the current directory
// as parent, and "/b.txt" has "/". For kWrite the file need not exist, and local becomes the
// parent's path plus the converted name; for every other op it must be an existing regular file.
// Outside and missing results are reported before rights are checked.
int CFTPControlSocket::CheckFileName(const std::string& path, int op, std::string& local, std::string* entry) {
    const std::string p = WithoutTrailingSlashes(FtpPath::Normalize(path));
    if (p.empty()) return kNotFound;
    const std::size_t slash = TextCodec::FindLastChar(p, '/');
    std::string dir = slash == std::string::npos ? m_currentDir : p.substr(0, slash);
    if (dir.empty()) dir = "/";
    const FtpPath::Resolved d = FtpPath::Resolve(m_account.homeDir, m_currentDir, dir);
    if (d.outcome == FtpPath::Resolved::Outcome::Outside) return kDenied;
    if (d.outcome == FtpPath::Resolved::Outcome::Missing || !d.isDir) return kNotFound;
    if (op == kWrite) {
        local = d.fsPath + "/" + TextCodec::ToFsName(p.substr(slash == std::string::npos ? 0 : slash + 1));
    } else {
        const FtpPath::Resolved f = FtpPath::Resolve(m_account.homeDir, m_currentDir, p);
        if (f.outcome == FtpPath::Resolved::Outcome::Outside) return kDenied;
        if (f.outcome == FtpPath::Resolved::Outcome::Missing || f.isDir) return kNotFound;
        // Only regular files: a FIFO or a device would block or never end.
        struct stat st {};
        if (::stat(f.fsPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kNotFound;
        local = f.fsPath;
        if (entry) *entry = f.entryPath;
    }
    return CheckAccessRights(op) ? kOk : kDenied;
}

// An empty path, which includes "/" once its slash is stripped, is allowed only for kListOrEnter
// and then means the root. For kMakeDir a missing directory still fills local and entry but
// returns kNoDirectory, which OnMkd takes as its go-ahead; rights are checked before that result.
int CFTPControlSocket::CheckDirectory(const std::string& path, int op, std::string& local, std::string* entry) {
    std::string p = WithoutTrailingSlashes(FtpPath::Normalize(path));
    local.clear();
    if (entry) entry->clear();
    if (p.empty()) {
        if (op != kListOrEnter) return kNoDirectory;
        p = "/";
    }
    const FtpPath::Resolved r = FtpPath::Resolve(m_account.homeDir, m_currentDir, p);
    if (r.outcome == FtpPath::Resolved::Outcome::Outside) return kDenied;
    const bool missing = r.outcome == FtpPath::Resolved::Outcome::Missing;
    if (missing && op != kMakeDir) return kNoDirectory;
    if (!CheckAccessRights(op)) return kDenied;
    local = r.fsPath;
    if (entry) *entry = r.entryPath;
    return missing ? kNoDirectory : kOk;
}

// The checked file system path is turned back into a client path, so "..", CDUP and relative names
// all end as a normalized current directory.
void CFTPControlSocket::DoChangeDirectory(const std::string& arg) {
    std::string local;
    switch (CheckDirectory(arg, kListOrEnter, local)) {
        case kNoDirectory: SendResponse("550 \"" + arg + "\": Directory not found."); return;
        case kDenied: SendResponse("550 \"" + arg + "\": Permission denied."); return;
        default: break;
    }
    m_currentDir = FtpPath::VirtualOf(m_account.homeDir, local);
    SendResponse("250 \"" + m_currentDir + "\" is current directory.");
}

// Trailing '*' are removed, so "LIST *" and "LIST" both list the current directory. Returns 0
// after sending its own 550. The whole listing text is built before the 150 reply; if stat fails,
// the path is listed as a non-directory.
int CFTPControlSocket::BuildListing(const std::string& arg, std::string& text) {
    std::string path = arg;
    while (!path.empty() && path.back() == '*') path.pop_back();
    if (path.empty()) path = m_currentDir;
    std::string local;
    switch (CheckDirectory(path, kListOrEnter, local)) {
        case kNoDirectory: SendResponse("550 \"" + arg + "\": Directory not found."); return 0;
        case kDenied: SendResponse("550 \"" + arg + "\": Permission denied."); return 0;
        default: break;
    }
    struct stat st {};
    const bool isDir = ::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    text = FtpListing::Of(local, isDir, FtpPath::RealHome(m_account.homeDir), Clock::Current().EpochNow());
    return 1;
}

void CFTPControlSocket::OnList(const std::string& arg) {
    std::string text;
    if (!BuildListing(arg, text)) return;
    SendResponse("150 Opening ASCII mode data connection for directory list.");
    m_job = Job::List;
    m_jobText = std::move(text);
    BeginTransfer(Job::List);
}

// On failure sends 550 with "Permission denied." or the caller's text, and logs it against the
// address only when logged is set, as for RETR and STOR.
bool CFTPControlSocket::FileAllowed(const std::string& arg, int op, const char* notFound, bool logged,
                                    std::string& local, std::string* entry) {
    const int check = CheckFileName(arg, op, local, entry);
    if (check == kOk) return true;
    const char* text = check == kDenied ? "Permission denied." : notFound;
    SendResponse(std::string("550 ") + text);
    if (logged) m_host.PeerLogFrom(text, PeerAddress());
    return false;
}

void CFTPControlSocket::OnRetr(const std::string& arg) {
    std::string local;
    if (!FileAllowed(arg, kRead, "File not found.", true, local)) return;
    SendResponse("150 Opening BINARY mode data connection for file transfer.");
    m_jobText = local;
    BeginTransfer(Job::Retrieve);
}

void CFTPControlSocket::OnStor(const std::string& arg) {
    std::string local;
    if (!FileAllowed(arg, kWrite, "Filename invalid.", true, local)) return;
    // The upload is recorded; the named file is not made.
    SendResponse("150 Opening BINARY mode data connection for file transfer.");
    m_jobText.clear();
    BeginTransfer(Job::Store);
}

// The size comes from a second stat, which replies 550 if the file is gone by now.
void CFTPControlSocket::OnSize(const std::string& arg) {
    std::string local;
    if (!FileAllowed(arg, kRead, "File not found.", false, local)) return;
    struct stat st {};
    if (::stat(local.c_str(), &st) != 0) {
        SendResponse("550 File not found.");
        return;
    }
    SendResponse(StrFormat("213 %lld", static_cast<long long>(st.st_size)));
}

// Unlinks the entry path that the check returned, not local, and shows the client that entry's
// virtual path.
void CFTPControlSocket::OnDele(const std::string& arg) {
    std::string local, entry;
    if (!FileAllowed(arg, kDelete, "File not found.", false, local, &entry)) return;
    const std::string shown = FtpPath::VirtualOf(m_account.homeDir, entry);
    if (::unlink(entry.c_str()) == 0)
        SendResponse("250 File \"" + shown + "\" was deleted successfully.");
    else
        SendResponse("450 Internal error deleting the file: \"" + shown + "\".");
}

// Removal needs the delete right.
void CFTPControlSocket::OnRmd(const std::string& arg) {
    std::string local, entry;
    switch (CheckDirectory(arg, kDelete, local, &entry)) {
        case kNoDirectory: SendResponse("550 Directory not found."); return;
        case kDenied: SendResponse("550 Permission denied."); return;
        default: break;
    }
    // "." and the like name the home itself, which stays.
    if (local == FtpPath::RealHome(m_account.homeDir)) {
        SendResponse("550 Permission denied.");
        return;
    }
    // A link is no directory, whatever it points to: neither it nor its target goes.
    struct stat st {};
    if (::lstat(entry.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        SendResponse("550 Directory not found.");
        return;
    }
    // The entry as named: should a link take its place meanwhile, rmdir does not follow it.
    if (::rmdir(entry.c_str()) == 0)
        SendResponse("250 Directory deleted successfully.");
    else if (errno == ENOTEMPTY || errno == EEXIST)
        SendResponse("550 Directory not empty.");
    else
        SendResponse("450 Internal error deleting the directory.");
}

// kOk means the directory already exists, and kNoDirectory with a filled local means the target is
// free. "MKD" with no argument, or "MKD /", leaves local empty and gets 450. CreateDirectoryPath
// reports success with a nonzero value.
void CFTPControlSocket::OnMkd(const std::string& arg) {
    std::string local;
    switch (CheckDirectory(arg, kMakeDir, local)) {
        case kOk: SendResponse("550 Directory already exists."); return;
        case kDenied: SendResponse("550 Can't create directory. Permission denied."); return;
        default: break;
    }
    if (!local.empty() && CreateDirectoryPath(TextCodec::FromFsName(local)) != 0)
        SendResponse("250 Directory created successfully.");
    else
        SendResponse("450 Internal error creating the directory.");
}

// 426 comes only when the current mode's data connection exists and the state is not idle; 226
// always follows. An ABOR queued behind a wait runs only after that wait ends.
void CFTPControlSocket::OnAbor() {
    const bool hasData = m_passiveMode ? m_passive != nullptr : m_active != nullptr;
    if (hasData) {
        if (m_state != kIdle) SendResponse("426 Data connection closed.");
        DestroyDataConnection();
    }
    if (IsTransferState(m_state)) m_state = kIdle;
    SendResponse("226 ABOR command successful.");
}

// In passive mode, a connection that is already connected starts at once, and otherwise the
// session waits up to dataConnectTimeout. A busy passive connection refuses the new job without
// touching the running one.
void CFTPControlSocket::BeginTransfer(Job job) {
    m_job = job;
    if (m_passiveMode) {
        if (!m_passive) {
            FailTransfer("425 Can't open data connection.");
        } else if (m_passive->Busy()) {
            // One transfer at a time on a passive connection: the running one goes on.
            SendResponse("425 Can't open data connection.");
        } else if (m_passive->Connected()) {
            StartTransfer();
        } else {
            m_wait = Wait::PassiveAccept;
            m_deadline = Clock::Current().SteadyNow() + m_host.Options().dataConnectTimeout;
        }
        return;
    }
    // m_dataPort of -1 marks that no port is known for an active connection.
    if (m_dataAddress.empty() || m_dataPort == -1) {
        FailTransfer("425 Can't open data connection.");
        return;
    }
    // An earlier active connection that is still connected holds the new job for up to
    // busyDataTimeout; Tick reconnects once it closes.
    if (m_active && m_active->Connected()) {
        m_wait = Wait::ActiveBusy;
        m_deadline = Clock::Current().SteadyNow() + m_host.Options().busyDataTimeout;
        return;
    }
    DestroyDataConnection();
    ConnectActive();
}

// SocketFailed, or no object returned, gives 421; ConnectFailed gives 425. Otherwise the
// connection is kept and the transfer starts now or after Wait::ActiveConnect.
void CFTPControlSocket::ConnectActive() {
    IPv4Endpoint to;
    ParseIPv4(m_dataAddress.c_str(), to.address);
    to.port = static_cast<std::uint16_t>(m_dataPort);
    IFtpConnection::ConnectStart result = IFtpConnection::ConnectStart::SocketFailed;
    std::unique_ptr<IFtpDataConnection> active = m_connection.ConnectActive(*this, to, result);
    if (!active || result == IFtpConnection::ConnectStart::SocketFailed) {
        FailTransfer("421 Failed to create data connection socket.");
        return;
    }
    if (result == IFtpConnection::ConnectStart::ConnectFailed) {
        FailTransfer("425 Can't open data connection.");
        return;
    }
    m_active = std::move(active);
    if (m_active->Connected()) {
        StartTransfer();
    } else {
        m_wait = Wait::ActiveConnect;
        m_deadline = Clock::Current().SteadyNow() + m_host.Options().dataConnectTimeout;
    }
}

// Clears the wait first so ProcessPending can go on. The state returns to kIdle unless the job is
// a listing or the session is not logged in.
void CFTPControlSocket::FailTransfer(const char* reply) {
    m_wait = Wait::None;
    if (reply) SendResponse(reply);
    DestroyDataConnection();
    if (m_job != Job::List && m_state != kNotLoggedIn) m_state = kIdle;
}

// The transfer uses the data connection of the current mode. An empty listing replies 226 without
// sending anything on it.
void CFTPControlSocket::StartTransfer() {
    m_wait = Wait::None;
    IFtpDataConnection* data = m_passiveMode ? m_passive.get() : m_active.get();
    switch (m_job) {
        case Job::List:
            if (m_jobText.empty()) {
                DestroyDataConnection();
                SendResponse("226 Transfer complete.");
                m_state = kIdle;
                return;
            }
            m_state = kListing;
            data->SendListing(std::move(m_jobText));
            break;
        case Job::Retrieve:
            m_state = kSending;
            data->RetrieveFile(m_jobText);
            break;
        case Job::Store:
            m_state = kReceiving;
            // The account that logged in, whatever USER said since.
            data->StoreFile(m_account.name);
            break;
    }
    // Also clears the listing text moved out above. HandleTransferDone then cleans up a transfer
    // that already finished inside the call.
    m_jobText.clear();
    HandleTransferDone();
}

// With no wait, the maximum time point means this session needs no timed wake-up.
Clock::SteadyPoint CFTPControlSocket::NextDeadline() const {
    return m_wait == Wait::None ? Clock::SteadyPoint::max() : m_deadline;
}

// late means strictly past the deadline, while the login delay fires at the deadline itself. Once
// a case has cleared the wait, the queued commands resume at the end.
void CFTPControlSocket::Tick() {
    HandleTransferDone();
    if (m_wait == Wait::None || m_closed) return;
    const bool late = Clock::Current().SteadyNow() > m_deadline;
    switch (m_wait) {
        case Wait::LoginDelay:
            if (Clock::Current().SteadyNow() >= m_deadline) SendDelayedLoginReply();
            break;
        case Wait::PassiveAccept:
            if (!m_passive)
                FailTransfer("425 Can't open data connection.");
            else if (m_passive->Connected())
                StartTransfer();
            else if (late)
                FailTransfer("421 Failed to create data connection socket.");
            break;
        // When the earlier connection has closed, a new active connection is tried. If it is still
        // connected after busyDataTimeout, the event is logged and the job fails with 425.
        case Wait::ActiveBusy:
            if (!m_active || !m_active->Connected()) {
                m_wait = Wait::None;
                DestroyDataConnection();
                ConnectActive();
            } else if (late) {
                m_host.PeerLogFrom("CFTPControlSocket: multi data connection detect!", PeerAddress());
                FailTransfer("425 Can't open data connection.");
            }
            break;
        case Wait::ActiveConnect:
            if (!m_active || m_active->ConnectFailed())
                FailTransfer("425 Can't open data connection.");
            else if (m_active->Connected())
                StartTransfer();
            else if (late)
                FailTransfer("421 Failed to create data connection socket.");
            break;
        case Wait::None: break;
    }
    if (m_wait == Wait::None) ProcessPending();
}
