// Every log line that an FTP client can make the server write, each driven a thousand
// times within a minute by real sockets: the log holds the first, with the client's
// address, and once the fold ends (here when the server stops) one line with the count
// of the others; never a line each.

#include "FtpServerFixture.h"

#include "cameras/AnalogCamera.h"
#include "platform/StringFormat.h"

#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using ftptest::Picture;
using ftptest::RawFtpClient;

namespace {

// Each kind is driven this many times, so Check expects the first line and then one folded line
// ending "(999 more in the last minute)", since 1000 - 1 = 999.
constexpr int kTimes = 1000;

// The lines of today's application log that begin with text, without their time.
std::vector<std::string> LinesBeginning(const std::string& text) {
    // The log file is picked by the date the current clock gives, so lines are looked for in the
    // same file the server writes to.
    const std::string log = testenv::ReadFile(theLog->FilePath(Clock::Current().LocalNow()));
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t mark = line.find(" : ");
        if (mark != std::string::npos && line.compare(mark + 3, text.size(), text) == 0) found.push_back(line.substr(mark + 3));
    }
    return found;
}

// Closes fd so that its peer meets a reset, not an orderly end.
void Reset(int fd) {
    // Linger on with a zero timeout makes close() drop unsent data and send a reset instead of a
    // FIN, so the server's next receive or send fails rather than seeing an end of stream.
    const linger off{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    ::close(fd);
}

// Everything until the server closes; the greeting alone when wanted.
void Drain(int fd) {
    // Used where the server writes a greeting or refusal and then closes on its own; reading to
    // the end consumes that before the descriptor is closed.
    ftptest::ReadAll(fd);
    ::close(fd);
}

// While it lives, the process can open no descriptor: its limit is the lowest one free.
// The application log is opened on that one, so that its next line is written.
class DescriptorsUsedUp {
public:
    // Probes descriptors upward from 0 with F_GETFD until one is not open; every number below
    // lowest is in use. The log is opened before the limit drops, otherwise it could not open. The
    // soft limit is then set to lowest, which allows only numbers below it, and all of those are
    // busy. For example, with 0–9 open, lowest is 10, the log takes 10, and a limit of 10 leaves
    // no number free, so socket() fails with too many open files.
    DescriptorsUsedUp() {
        ::getrlimit(RLIMIT_NOFILE, &m_before);
        int lowest = 0;
        while (::fcntl(lowest, F_GETFD) != -1) ++lowest;
        EXPECT_EQ(theLog->Open(), 0);
        rlimit low = m_before;
        low.rlim_cur = static_cast<rlim_t>(lowest);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    }
    // Restores the saved limits so later steps and tests can open sockets again.
    ~DescriptorsUsedUp() { ::setrlimit(RLIMIT_NOFILE, &m_before); }
    // Copying is deleted so that only one object restores the limits.
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    rlimit m_before{};
};

class FtpPeerLinesTest : public ftptest::FtpServerTest {
protected:
    // what names the kind in SCOPED_TRACE; tune may be null and then leaves the options as they
    // are; drive must make the server write line exactly kTimes times.
    struct Kind {
        const char* what;
        std::string line;  // the first, as logged
        std::function<void(FtpServerOptions&)> tune;
        // Makes the server write the line kTimes times.
        std::function<void(CFTPServer&)> drive;
    };

    // The clock only moves when a drive advances it, so the repeats of one kind fall in the same
    // minute of the fold. "bad/name" is added after the base fixture's cam1, so users[0] stays
    // cam1. A zero loginFailDelay makes each wrong PASS answer at once.
    void SetUp() override {
        FtpServerTest::SetUp();
        clock = &UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
        Account("bad/name", "pw", tree.home, "");
        options.loginFailDelay = 0ms;
        options.tick = 2ms;  // the sessions look at the test's clock that often
    }

    // Each kind on a server of its own, stopped once its clients are gone.
    void Check(const std::vector<Kind>& kinds) {
        // Each kind's tune starts from SetUp's options rather than from the previous kind's
        // changes.
        const FtpServerOptions base = options;
        for (const Kind& k : kinds) {
            SCOPED_TRACE(k.what);
            // Lines with the same prefix that earlier kinds already wrote are skipped, so only
            // this kind's new lines are compared; min guards against a log that shrank.
            const std::size_t before = LinesBeginning(k.line).size();  // of kinds before that write it too
            options = base;
            if (k.tune) k.tune(options);
            // server was reset at the end of the previous kind, so this call builds a new server
            // with this kind's options.
            CFTPServer& s = Server();
            k.drive(s);
            // All sessions must be gone before the stop, so that every repeat has already reached
            // the log.
            EXPECT_TRUE(testenv::WaitFor([&] { return s.Connections() == 0; }));
            // Destroying the server stops it, and that ends the fold, which writes the count line.
            server.reset();
            const std::vector<std::string> lines = LinesBeginning(k.line);
            // Exactly two new lines are expected: the first as logged, then the same text with the
            // count of the other 999.
            EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end()),
                      (std::vector<std::string>{k.line, k.line + StrFormat(" (%d more in the last minute)", kTimes - 1)}));
        }
    }

    // A fresh control connection, with its greeting checked and logged in as user (cam1 unless
    // told otherwise).
    static std::unique_ptr<RawFtpClient> LoggedIn(CFTPServer& s, const char* user = "cam1") {
        auto c = std::make_unique<RawFtpClient>(s.Port());
        EXPECT_EQ(c->Reply(), "220 Welcome to Sightwarden FTP Server");
        EXPECT_TRUE(c->LogIn(user, "pw")) << user;
        return c;
    }
    // kTimes passive STORs of c, each with the bytes; each answered with reply.
    static void Stores(RawFtpClient& c, const std::string& bytes, const char* reply) {
        // Each STOR gets a new PASV port; the bytes are sent and the data socket is closed before
        // the final reply is read. An ASSERT failure returns only from this helper.
        for (int i = 0; i < kTimes; ++i) {
            const int data = ftptest::ConnectTo(c.Pasv());
            ASSERT_EQ(c.Command("STOR x.jpg").substr(0, 3), "150") << i;
            ftptest::SendAllAndClose(data, bytes);
            ASSERT_EQ(c.Reply(), reply) << i;
        }
    }
    static void Commands(RawFtpClient& c, const std::string& line, const char* reply) {
        for (int i = 0; i < kTimes; ++i) ASSERT_EQ(c.Command(line), reply) << i;
    }

    // Points at the fixture's FakeClock, which is owned by m_clock and outlives the server.
    FakeClock* clock = nullptr;
};

}  // namespace

TEST_F(FtpPeerLinesTest, WhatAClientCanRepeatBeforeItsLoginIsWrittenOnceAndCounted) {
    // The reply to every wrong password.
    const char* wrong = "530 Not logged in, user or password incorrect!";
    Check({
        {"a command line too long", "CFTPControlSocket: command line longer than 64 bytes from 127.0.0.1, disconnected",
         [](FtpServerOptions& o) { o.maxLine = 64; },
         [](CFTPServer& s) {
             // 100 bytes with no line end exceed maxLine 64, so the server disconnects and closes;
             // Drain waits for that close.
             for (int i = 0; i < kTimes; ++i) {
                 const int fd = ftptest::ConnectTo(s.Port());
                 ::send(fd, std::string(100, 'A').data(), 100, MSG_NOSIGNAL);
                 Drain(fd);
             }
         }},
        {"a connection reset by the client", "CFTPControlSocket: OnReceive error = 104 (127.0.0.1)", nullptr,
         [](CFTPServer& s) {
             for (int i = 0; i < kTimes; ++i) {
                 const int fd = ftptest::ConnectTo(s.Port());
                 // Waiting for the greeting makes sure the session exists. The unfinished line
                 // "AB" leaves it waiting for more, and then the reset makes its receive fail.
                 ASSERT_NE(ftptest::ReadSome(fd, 10s), "") << i;  // the greeting
                 ::send(fd, "AB", 2, MSG_NOSIGNAL);
                 Reset(fd);
             }
         }},
        {"no login by the deadline", "CFTPConnectThread: no login within 0 s from 127.0.0.1, disconnected",
         [](FtpServerOptions& o) {
             // The line states the deadline in whole seconds, so 1 ms shows as 0 s. Ten unlogged
             // connections per address are allowed, which is exactly one batch.
             o.loginDeadline = 1ms;
             o.maxNotLoggedInPerAddress = 10;
         },
         [this](CFTPServer& s) {
             // 100 batches of 10 give 1000. Every greeting is read before the clock moves 2 ms
             // past the 1 ms deadline, so all ten are over time together and the server closes
             // each.
             for (int batch = 0; batch < kTimes / 10; ++batch) {
                 std::vector<int> fds;
                 for (int i = 0; i < 10; ++i) {
                     fds.push_back(ftptest::ConnectTo(s.Port()));
                     ASSERT_NE(ftptest::ReadSome(fds.back(), 10s), "") << batch;
                 }
                 clock->Advance(2ms);
                 for (int fd : fds) Drain(fd);
             }
         }},
        {"connections beyond an address's places", "CFTPServer: connection from 127.0.0.1 refused (too many connections without login)",
         [](FtpServerOptions& o) { o.maxNotLoggedInPerAddress = 1; },
         [](CFTPServer& s) {
             // held takes the single place per address for connections without login, so each of
             // the 1000 new ones is refused and closed.
             RawFtpClient held(s.Port());
             ASSERT_EQ(held.Reply(), "220 Welcome to Sightwarden FTP Server");
             for (int i = 0; i < kTimes; ++i) Drain(ftptest::ConnectTo(s.Port()));
         }},
        {"connections beyond the server's places", "CFTPConnectThread: connection from 127.0.0.1 refused (too many users)",
         [](FtpServerOptions& o) { o.maxUsers = 1; },
         [](CFTPServer& s) {
             RawFtpClient held(s.Port());  // the clock stands: it never waits long enough to give way
             ASSERT_EQ(held.Reply(), "220 Welcome to Sightwarden FTP Server");
             for (int i = 0; i < kTimes; ++i) {
                 const int fd = ftptest::ConnectTo(s.Port());
                 ASSERT_EQ(ftptest::ReadAll(fd), "421 Too many users are connected, please try again later.\r\n") << i;
                 ::close(fd);
                 // Waiting until only held remains means the next connection meets the full server
                 // again rather than one still being torn down.
                 ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 1; })) << i;
             }
         }},
        {"a failed login", "Not logged in, user or password incorrect! (127.0.0.1)",
         [](FtpServerOptions& o) {
             // Both failure limits stay above the 1000 failures, so no lockout changes the reply
             // or the line.
             o.maxLoginFailures = kTimes + 1;
             o.maxFailuresPerName = kTimes + 1;
         },
         [wrong](CFTPServer& s) {
             RawFtpClient c(s.Port());
             c.Reply();
             c.Command("USER cam1");
             // One USER, then 1000 wrong passwords on the same connection.
             Commands(c, "PASS wrong", wrong);
         }},
        {"PASS before USER", "Login with USER first. (127.0.0.1)",
         [](FtpServerOptions& o) {
             o.maxLoginFailures = kTimes + 1;
             o.maxFailuresPerName = kTimes + 1;
         },
         [](CFTPServer& s) {
             RawFtpClient c(s.Port());
             c.Reply();
             // No USER is ever sent, so every PASS is refused the same way.
             Commands(c, "PASS x", "503 Login with USER first.");
         }},
        {"logins of a name refused for its failures",
         "CFTPControlSocket: login of user cam1 from 127.0.0.1 refused (too many failed logins)",
         [](FtpServerOptions& o) { o.maxLoginFailures = kTimes + 20; },
         [wrong](CFTPServer& s) {
             RawFtpClient c(s.Port());
             c.Reply();
             c.Command("USER cam1");
             // Ten wrong passwords come first. The 1000 correct ones that follow get the same 530
             // reply and the refusal line, and 10 + 1000 failures stay below maxLoginFailures of
             // 1020.
             for (int i = 0; i < 10; ++i) c.Command("PASS wrong");
             Commands(c, "PASS pw", wrong);
         }},
    });
}

TEST_F(FtpPeerLinesTest, WhatALoggedInClientCanRepeatIsWrittenOnceAndCounted) {
    // An analog camera named door is the login target. The user is the camera login name set in
    // the fixture's settings, and the password is the camera's name.
    if (!theAnalogCamera.Exists()) theAnalogCamera.Create();
    CCamera door;
    door.name = "door";
    door.homeDir = tree.home;
    theAnalogCamera->SetData({door});
    {
        const int fd = ::open((tree.home + "/big.bin").c_str(), O_CREAT | O_WRONLY, 0600);
        // ftruncate to 1 << 30 bytes (1 GiB) makes a sparse file too big for a RETR to finish
        // before the client resets it.
        ASSERT_EQ(::ftruncate(fd, 1LL << 30), 0);  // sparse
        ::close(fd);
    }
    Check({
        {"the camera login", "CFTPControlSocket: camera login of analog camera door from 127.0.0.1", nullptr,
         [](CFTPServer& s) {
             RawFtpClient c(s.Port());
             c.Reply();
             for (int i = 0; i < kTimes; ++i) {
                 c.Command("USER byfsyxj");
                 ASSERT_EQ(c.Command("PASS door"), "230 User successfully logged in.") << i;
             }
         }},
        {"a download of a missing file", "File not found. (127.0.0.1)", nullptr,
         [](CFTPServer& s) { Commands(*LoggedIn(s), "RETR nosuch.jpg", "550 File not found."); }},
        {"a download outside the home", "Permission denied. (127.0.0.1)", nullptr,
         [](CFTPServer& s) { Commands(*LoggedIn(s), "RETR ../outside/secret.txt", "550 Permission denied."); }},
        {"an upload into a missing folder", "Filename invalid. (127.0.0.1)", nullptr,
         [](CFTPServer& s) { Commands(*LoggedIn(s), "STOR nodir/x.jpg", "550 Filename invalid."); }},
        {"a second active transfer while one runs", "CFTPControlSocket: multi data connection detect! (127.0.0.1)",
         [](FtpServerOptions& o) { o.busyDataTimeout = 1ms; },
         [this](CFTPServer& s) {
             // The first STOR's data connection is accepted and kept open, so the second STOR
             // finds data still busy. The server waits busyDataTimeout on the test clock, so the
             // loop polls for a reply for 3 ms, advances 1 ms, and gives up after 2000 tries.
             const auto c = LoggedIn(s);
             ftptest::PortListener listener;
             for (int i = 0; i < kTimes; ++i) {
                 ASSERT_EQ(c->Command(listener.PortCommand()), "200 Port command successful.");
                 ASSERT_EQ(c->Command("STOR a.jpg").substr(0, 3), "150");
                 const int data = listener.Accept();
                 ASSERT_EQ(c->Command("STOR b.jpg").substr(0, 3), "150");
                 std::string reply;
                 for (int spin = 0; (reply = c->Reply(3ms)).empty(); ++spin) {
                     ASSERT_LT(spin, 2000) << i;
                     clock->Advance(1ms);
                 }
                 ASSERT_EQ(reply, "425 Can't open data connection.") << i;
                 ::close(data);
             }
         }},
        {"a download the client resets", "CFTPDataSocket: Server Socket failed to send = 104 (127.0.0.1)", nullptr,
         [](CFTPServer& s) {
             const auto c = LoggedIn(s);
             for (int i = 0; i < kTimes; ++i) {
                 // The data socket is reset while the large file is still being sent, so the
                 // server's send fails and it answers 426.
                 const int data = ftptest::ConnectTo(c->Pasv());
                 ASSERT_EQ(c->Command("RETR big.bin").substr(0, 3), "150");
                 Reset(data);
                 ASSERT_EQ(c->Reply(), "426 Connection closed; transfer aborted.") << i;
             }
         }},
        {"an upload of an account without folders",
         "CFTPDataSocket: File save homedirectory or mirrordirectory not found (127.0.0.1)", nullptr,
         [this](CFTPServer& s) {
             const auto c = LoggedIn(s);
             // users[0] is cam1, already logged in on c; clearing both folders on the running
             // server leaves the upload nowhere to go.
             std::vector<CUser> changed = users;
             changed[0].homeDir.clear();
             changed[0].mirrorDir.clear();
             s.Users().SetData(changed);
             Stores(*c, Picture(2000), "450 Can't access file.");
         }},
        {"an upload of an account whose name names no file",
         "CFTPDataSocket: account name bad/name cannot name a recording file (127.0.0.1)", nullptr,
         [](CFTPServer& s) { Stores(*LoggedIn(s, "bad/name"), Picture(2000), "450 Can't access file."); }},
        {"a PASV that cannot listen", "CFTPControlSocket: PASV from 127.0.0.1 cannot listen (Too many open files)", nullptr,
         [](CFTPServer& s) {
             const auto c = LoggedIn(s);
             // Made after the login, so the control socket already exists; while used lives, PASV
             // cannot create its listening socket.
             const DescriptorsUsedUp used;
             Commands(*c, "PASV", "421 Failed to create socket.");
         }},
        {"an upload too large", "CFTPDataSocket: Jpeg data size error (127.0.0.1)", nullptr,
         [](CFTPServer& s) { Stores(*LoggedIn(s), Picture(110000), "552 Picture too large, nothing recorded."); }},
        {"a data connection from another address", "CFTPDataSocket: data connection from 127.0.0.2 refused", nullptr,
         [](CFTPServer& s) {
             const auto c = LoggedIn(s);
             const std::uint16_t port = c->Pasv();
             for (int i = 0; i < kTimes; ++i) Drain(ftptest::ConnectTo(port, "127.0.0.2"));
         }},
        {"a connection ended for a newcomer", "CFTPServer: connection from 127.0.0.2 without login ended for a new one",
         [](FtpServerOptions& o) {
             // Two places and no wait: a newcomer at once ends the oldest connection without
             // login.
             o.maxUsers = 2;
             o.takeoverWait = 0ms;
         },
         [](CFTPServer& s) {
             const auto connect = [&](const char* from) {
                 const int fd = ftptest::ConnectTo(s.Port(), from);
                 EXPECT_EQ(ftptest::ReadSome(fd, 10s), "220 Welcome to Sightwarden FTP Server\r\n") << from;
                 return fd;
             };
             // The deque keeps the oldest held connection at the front, which is the one the
             // server ends for each newcomer from 127.0.0.3.
             std::deque<int> held{connect("127.0.0.2"), connect("127.0.0.2")};
             for (int i = 0; i < kTimes; ++i) {
                 const int newcomer = connect("127.0.0.3");
                 ASSERT_EQ(ftptest::ReadAll(held.front()), "421 Too many users are connected, please try again later.\r\n");
                 ::close(held.front());
                 held.pop_front();
                 ::close(newcomer);
                 ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 1; }));
                 held.push_back(connect("127.0.0.2"));
             }
             for (int fd : held) ::close(fd);
         }},
    });
    // Clears the cameras so later tests do not find door.
    theAnalogCamera->SetData({});
}
