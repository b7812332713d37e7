/*
 * Test helpers for the FTP server. HomeTree builds a temporary home with subfolders, case twins
 * and links, and removes it on destruction. FakeHost answers a session's questions about users,
 * cameras and refused logins from fields the test sets, and records traces, client rows, failed
 * logins and peer lines. FakeConnection records each reply sent and hands out FakeData objects
 * that never move bytes, only log the transfer kind and stay busy. Session wires a
 * CFTPControlSocket to one host and one connection; each Say feeds a line into OnReceive and reads
 * back what was sent from that point on.
 */
#pragma once
// Shared pieces of the FTP tests: a home folder with subfolders, files, links and case
// twins, and doubles of the session's host and connection that record what the
// control connection does, so that commands can be driven without sockets.

#include "app/LogFile.h"
#include "cameras/Camera.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "servers/FTPControlSocket.h"
#include "servers/FTPUserManager.h"
#include "servers/FtpConnection.h"
#include "servers/FtpDataConnection.h"
#include "servers/FtpSessionHost.h"
#include "support/TestEnvironment.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ftptest {

// How often text stands in today's application log.
inline int LogCount(const std::string& text) {
    // Each search starts one past the last match, so overlapping matches count: "aa" in "aaa"
    // counts 2.
    const std::string log = testenv::ReadFile(theLog->FilePath(Clock::Current().LocalNow()));
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// home/Cam1/ (with inner.txt), home/file.txt, home/Twin/ and home/twin/ (case twins),
// home/link_in -> Cam1, home/link_out -> a folder beside home (secret.txt), and
// home/dangling -> a missing path.
struct HomeTree {
    std::string root, home, outside;
    // Creates case twins Twin and twin, a link into Cam1, a link to outside, and a link to a
    // missing path, so tests can reach each of these cases.
    HomeTree() {
        namespace fs = std::filesystem;
        root = testenv::MakeTempDir("ftp");
        home = root + "/home";
        outside = root + "/outside";
        fs::create_directories(home + "/Cam1");
        fs::create_directories(home + "/Twin");
        fs::create_directories(home + "/twin");
        fs::create_directories(outside);
        testenv::WriteFile(home + "/Cam1/inner.txt", "inner");
        testenv::WriteFile(home + "/file.txt", "0123456789");
        testenv::WriteFile(home + "/Twin/upper.txt", "U");
        testenv::WriteFile(home + "/twin/lower.txt", "l");
        testenv::WriteFile(outside + "/secret.txt", "secret");
        fs::create_directory_symlink(home + "/Cam1", home + "/link_in");
        fs::create_directory_symlink(outside, home + "/link_out");
        fs::create_symlink(root + "/missing", home + "/dangling");
    }
    // Removes the whole temporary tree, outside included.
    ~HomeTree() { testenv::RemoveTree(root); }
};

class FakeHost : public IFtpSessionHost {
public:
    // The options are copied, so later changes to the caller's object do not reach the session.
    explicit FakeHost(const FtpServerOptions& o = {}) : options(o) {}
    int GetUser(std::string_view name, CUser& out) override { return users.GetUser(name, out); }
    // Matches names without regard to case and returns the first camera that matches.
    bool GetAnalogCamera(std::string_view name, CCamera& out) override {
        for (const CCamera& c : cameras)
            if (TextCodec::EqualsNoCase(c.name, name)) {
                out = c;
                return true;
            }
        return false;
    }
    std::string CameraLoginUser() override { return cameraUser; }
    std::string GoodbyeMessage() override { return "Bye"; }
    void AddTraceLine(const std::string& text) override { trace.push_back(text); }
    void AddClient(const std::string& user, const std::string&, int) override { rows.push_back("+" + user); }
    void RemoveClient(const std::string& user) override { rows.push_back("-" + user); }
    // A camera login's name as "camera:<name>".
    static std::string Named(const FtpLoginName& login) { return (login.camera ? "camera:" : "") + login.name; }
    void LoginFailed(const std::string& text, const std::string& address, const FtpLoginName& name) override {
        failedLogins.push_back(text + " " + address + " " + Named(name));
    }
    bool LoginRefused(const std::string& address, const FtpLoginName& name) override {
        return refusedLogins.count(address + " " + Named(name)) > 0;
    }
    // Keeps only the text; the address argument is dropped.
    void PeerLog(const std::string& text, const std::string&) override { peerLog.push_back(text); }
    const FtpServerOptions& Options() const override { return options; }

    CFTPUserManager users;
    std::vector<CCamera> cameras;
    std::string cameraUser = "byfsyxj";
    std::vector<std::string> trace;
    std::vector<std::string> rows;
    std::vector<std::string> failedLogins;  // "text address name" (see Named)
    std::set<std::string> refusedLogins;    // "address name" (see Named)
    std::vector<std::string> peerLog;
    FtpServerOptions options;
};

// A data connection that records its work and finishes when told to.
class FakeData : public IFtpDataConnection {
public:
    explicit FakeData(CFTPControlSocket& owner) : owner(owner) {}
    bool Connected() const override { return connected; }
    bool ConnectFailed() const override { return failed; }
    bool Busy() const override { return busy; }
    void SendListing(std::string text) override { Begin("LIST", std::move(text)); }
    void RetrieveFile(const std::string& fsPath) override { Begin("RETR", fsPath); }
    void StoreFile(const std::string& accountName) override { Begin("STOR", accountName); }
    // With no descriptor the object is never polled, so it changes state only when the test sets
    // its flags.
    int PollFd() const override { return -1; }
    short PollEvents() const override { return 0; }
    void OnPollEvents(short) override {}

    void Begin(const std::string& kind, std::string what);
    CFTPControlSocket& owner;
    bool connected = false, failed = false, busy = false;
    std::vector<std::string>* log = nullptr;  // "KIND what" per transfer
};

// A transfer only marks the connection busy; busy stays true until the test clears it.
inline void FakeData::Begin(const std::string& kind, std::string what) {
    busy = true;
    if (log) log->push_back(kind + " " + what);
}

class FakeConnection : public IFtpConnection {
public:
    // The bytes are recorded even when failSends makes the send report failure.
    bool Send(std::string_view bytes) override {
        sent.emplace_back(bytes);
        return !failSends;
    }
    void Close() override { closed = true; }
    unsigned ThreadId() const override { return 7; }
    IPv4Endpoint Peer() const override { return peer; }
    IPv4Endpoint Local() const override { return local; }
    void NoteActivity() override { ++activity; }
    // Counts calls; false tells the session that its place went to a newcomer.
    bool LoggedIn() override {
        ++logins;
        return !placeGone;
    }
    // With dataSockets false it fails with EMFILE, as when the process is out of descriptors.
    // Otherwise the port is always 5001, and lastData lets the test set flags on the newest data
    // connection.
    std::unique_ptr<IFtpDataConnection> ListenPassive(CFTPControlSocket& owner, std::uint16_t& port, int& error) override {
        if (!dataSockets) {
            error = EMFILE;
            return nullptr;
        }
        port = 5001;
        auto d = std::make_unique<FakeData>(owner);
        d->log = &transfers;
        lastData = d.get();
        return d;
    }
    std::unique_ptr<IFtpDataConnection> ConnectActive(CFTPControlSocket& owner, const IPv4Endpoint& to,
                                                      ConnectStart& result) override {
        // Each target is recorded as "a.b.c.d:port"; the data connection is connected at once
        // unless connectAtOnce is false.
        connects.push_back(IPv4Text(to.address) + ":" + std::to_string(to.port));
        if (!dataSockets) {
            result = ConnectStart::SocketFailed;
            return nullptr;
        }
        result = ConnectStart::Started;
        auto d = std::make_unique<FakeData>(owner);
        d->log = &transfers;
        d->connected = connectAtOnce;
        lastData = d.get();
        return d;
    }

    std::vector<std::string> sent;
    std::vector<std::string> transfers;
    std::vector<std::string> connects;
    bool failSends = false, closed = false, dataSockets = true, connectAtOnce = true;
    bool placeGone = false;  // LoggedIn() tells that the place went to a newcomer
    int activity = 0;
    int logins = 0;
    FakeData* lastData = nullptr;
    IPv4Endpoint peer{{127, 0, 0, 1}, 40000};
    IPv4Endpoint local{{127, 0, 0, 1}, 21};
};

// A control connection on the doubles; Say() sends one line and gives the replies it
// caused, without their CR LF, joined by '|'.
struct Session {
    // host and connection are declared before control because control is built from both, and
    // members are initialised in declaration order.
    explicit Session(const FtpServerOptions& options = {}) : host(options) {}

    FakeHost host;
    FakeConnection connection;
    CFTPControlSocket control{host, connection};

    std::string Say(const std::string& line) { return Feed(line + "\r\n"); }
    // Say(), with the clock moved past a failed login's delay when its reply waits.
    std::string SayPastDelay(FakeClock& clock, const std::string& line) {
        // When the reply waits out the failed-login delay, the clock is moved by that delay and
        // Tick lets the reply go; both the immediate and the delayed replies are returned.
        const std::size_t before = connection.sent.size();
        Say(line);
        if (control.Waiting()) {
            clock.Advance(host.options.loginFailDelay);
            control.Tick();
        }
        return Replies(before);
    }
    std::string Feed(const std::string& bytes) {
        const std::size_t before = connection.sent.size();
        control.OnReceive(bytes);
        return Replies(before);
    }
    // Replies are joined in order: sent {"200 A\r\n", "226 B\r\n"} gives "200 A|226 B".
    std::string Replies(std::size_t from) const {
        std::string out;
        for (std::size_t i = from; i < connection.sent.size(); ++i) {
            std::string r = connection.sent[i];
            if (r.size() >= 2 && r.compare(r.size() - 2, 2, "\r\n") == 0) r.resize(r.size() - 2);
            out += (out.empty() ? "" : "|") + r;
        }
        return out;
    }
    // An account with the given home and rights, logged in.
    void LogIn(const std::string& home, int download = 1, int upload = 1, int del = 0, int mkdir = 0) {
        // Replaces every account with this single one, then logs in; the login replies are not
        // checked.
        CUser u;
        u.name = "cam1";
        u.password = "pw";
        u.homeDir = home;
        u.downloadRight = download;
        u.uploadRight = upload;
        u.deleteRight = del;
        u.makeDirRight = mkdir;
        host.users.SetData({u});
        Say("USER cam1");
        Say("PASS pw");
    }
};

}  // namespace ftptest
