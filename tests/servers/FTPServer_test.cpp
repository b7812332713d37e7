// The FTP server over loopback sockets: start and stop, the client limit, the idle
// time-out on the station's clock, line splitting as a client sends it, the passive
// and active data connections, and uploads recorded as frames of the account's hourly
// file in both folders.

#include "FtpServerFixture.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "platform/ProgramDir.h"
#include "platform/StringFormat.h"
#include "servers/FTPDataSocketA.h"
#include "servers/FTPServer.h"
#include "support/MjpReader.h"
#include "video/MjpFixture.h"
#include "video/network/CamSlotTable.h"
#include "video/recording/RecordFile.h"
#include "video/recording/SaveErrorMarks.h"
#include "video/screens/Div.h"
#include "video/screens/ScreenState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using ftptest::LogCount;
using ftptest::RawFtpClient;

using ftptest::FtpServerTest;
using ftptest::Picture;

TEST_F(FtpServerTest, StartsStopsAndStartsAgainWithTheStatusLineAndRows) {
    CFTPServer& s = Server();
    EXPECT_EQ(s.Start(), 0);  // running already
    EXPECT_EQ(s.StatusText(), "FTP Server started on port " + std::to_string(s.Port()));
    RawFtpClient a(s.Port()), b(s.Port());
    EXPECT_EQ(a.Reply(), "220 Welcome to Sightwarden FTP Server");
    EXPECT_EQ(b.Reply(), "220 Welcome to Sightwarden FTP Server");
    ASSERT_TRUE(a.LogIn("cam1", "pw"));
    ASSERT_TRUE(b.LogIn("CAM1", "pw"));
    ASSERT_TRUE(testenv::WaitFor([&] { return s.Clients().size() == 1 && s.Clients()[0].connections == 2; }));
    EXPECT_EQ(s.Clients()[0].user, "cam1");
    EXPECT_EQ(s.Clients()[0].address, "127.0.0.1");
    EXPECT_GT(view.changes.load(), 0);
    EXPECT_EQ(s.Connections(), 2);
    b.Close();
    ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 1; }));
    EXPECT_EQ(s.Clients().size(), 1u);  // the user's other connection still counts
    // A client left waiting for its data connection does not hold the stop up.
    ASSERT_NE(a.Pasv(), 0);
    EXPECT_EQ(a.Command("STOR x.jpg").substr(0, 3), "150");
    const std::string status = s.StatusText();
    const auto begin = std::chrono::steady_clock::now();
    s.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_EQ(s.IsActive(), 0);
    EXPECT_EQ(s.Connections(), 0);
    EXPECT_TRUE(s.Clients().empty());
    EXPECT_EQ(s.StatusText(), status);  // the stop itself is not shown
    EXPECT_TRUE(a.PeerClosed());
    s.Stop();  // stopped: nothing

    ASSERT_EQ(s.Start(), 1);
    RawFtpClient again(s.Port());
    EXPECT_EQ(again.Reply(), "220 Welcome to Sightwarden FTP Server");
}

// A FIFO in the home is refused at once. A session held up outside its sockets (here
// by the recording file's lock, as by a disk that does not answer) does not hold up
// the stop beyond its wait; it is joined once it has ended.
TEST_F(FtpServerTest, NeitherAFifoNorAHeldUpSessionHoldsUpTheStop) {
    UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    options.stopWait = 300ms;
    CFTPServer& s = Server();
    ASSERT_EQ(::mkfifo((tree.home + "/pipe").c_str(), 0600), 0);
    RawFtpClient c(s.Port());
    c.Reply();
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    ASSERT_NE(c.Pasv(), 0);
    EXPECT_EQ(c.Command("RETR pipe"), "550 File not found.");
    EXPECT_EQ(c.Command("NOOP"), "200 OK");

    std::jthread holder = HoldUpAnUpload(c);
    const int logged = LogCount("CFTPServer: a session did not end within the stop's wait");
    const auto begin = std::chrono::steady_clock::now();
    s.Stop();
    const auto took = std::chrono::steady_clock::now() - begin;
    holder.request_stop();
    EXPECT_LT(took, 3s);
    EXPECT_EQ(LogCount("CFTPServer: a session did not end within the stop's wait"), logged + 1);
    EXPECT_EQ(s.IsActive(), 0);
    holder.join();
    // Let go, the session writes its frame and ends.
    EXPECT_TRUE(testenv::WaitFor([&] { return s.Connections() == 0; }));
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(HomeFile(tree.home)), false).frames.size(), 1u);
    ASSERT_EQ(s.Start(), 1);
    RawFtpClient again(s.Port());
    EXPECT_EQ(again.Reply(), "220 Welcome to Sightwarden FTP Server");
}

// The server goes at once after a stop that left a held-up session, where it had
// waited once more; the session, let go later, writes its frame and ends on its own
// without reaching the server (a sanitizer build sees any use of it).
TEST_F(FtpServerTest, TheServerGoesAtOnceAfterAStopThatLeftAHeldUpSession) {
    FakeClock& clock = UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    options.stopWait = 1s;
    CFTPServer& s = Server();
    const std::set<std::string> before = Threads();
    RawFtpClient c(s.Port());
    c.Reply();
    // The thread that came with the client (a sanitizer's own threads came before it).
    std::vector<std::string> session;
    std::ranges::set_difference(Threads(), before, std::back_inserter(session));
    ASSERT_EQ(session.size(), 1u);
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    std::jthread holder = HoldUpAnUpload(c);
    s.Stop();
    const auto begin = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 300ms);
    holder.request_stop();
    holder.join();
    ASSERT_TRUE(testenv::WaitFor([&] { return !Threads().contains(session[0]); }));
    // The session's last steps read this clock (under its lock): what the session did
    // comes before what follows, for the thread checker too.
    clock.SteadyNow();
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(HomeFile(tree.home)), false).frames.size(), 1u);
}

TEST_F(FtpServerTest, PortInUseIsReportedAndTheServerStaysStopped) {
    ftptest::PortListener taken;
    options.port = taken.port;
    server = std::make_unique<CFTPServer>();
    server->SetOptions(options);
    const int before = LogCount("FTP Server failed to listen on port " + std::to_string(taken.port));
    EXPECT_EQ(server->Start(), 0);
    EXPECT_EQ(server->IsActive(), 0);
    EXPECT_EQ(LogCount("FTP Server failed to listen on port " + std::to_string(taken.port)), before + 1);
}

TEST_F(FtpServerTest, TwentyFirstClientIsRefusedAndTheCountComesBack) {
    options.maxUsers = 20;
    CFTPServer& s = Server();
    std::vector<std::unique_ptr<RawFtpClient>> clients;
    // Five from each of four addresses, logged in: none gives its place away.
    const char* from[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<RawFtpClient>(s.Port(), from[i % 4]));
        ASSERT_EQ(clients.back()->Reply(), "220 Welcome to Sightwarden FTP Server") << i;
        ASSERT_TRUE(clients.back()->LogIn("cam1", "pw")) << i;
    }
    RawFtpClient extra(s.Port(), "127.0.0.5");
    EXPECT_EQ(extra.Reply(), "421 Too many users are connected, please try again later.");
    EXPECT_TRUE(extra.PeerClosed());
    ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 20; }));
    for (auto& c : clients) EXPECT_EQ(c->Command("NOOP"), "200 OK");
    clients.front()->Close();
    ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 19; }));
    RawFtpClient twentieth(s.Port(), from[0]);
    EXPECT_EQ(twentieth.Reply(), "220 Welcome to Sightwarden FTP Server");
}

// A newcomer to a full server takes the place of the connection that has waited longest
// without a login, whatever its address, once that one has waited the takeover time;
// that one is told that the server is full and closed. Logged-in sessions keep their
// places, and the newcomer logs in and uploads. A younger one never gives way, nor does
// any to an address that holds an old one: the newcomer is refused then, with a line for
// its address.
TEST_F(FtpServerTest, ANewcomerToAFullServerTakesThePlaceOfTheLongestWaitingConnection) {
    FakeClock& clock = UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    CFTPServer& s = Server();
    const std::string ended = "CFTPServer: connection from %s without login ended for a new one";
    const std::string full = "421 Too many users are connected, please try again later.";
    std::vector<std::unique_ptr<RawFtpClient>> loggedIn, silent;
    for (int i = 0; i < 2; ++i) {
        loggedIn.push_back(std::make_unique<RawFtpClient>(s.Port()));
        ASSERT_EQ(loggedIn.back()->Reply(), "220 Welcome to Sightwarden FTP Server");
        ASSERT_TRUE(loggedIn.back()->LogIn("cam1", "pw"));
    }
    // 18 silent connections, a second apart: 127.0.0.2, .3 and .4 five each, .5 three.
    const char* from[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (int i = 0; i < 18; ++i) {
        silent.push_back(std::make_unique<RawFtpClient>(s.Port(), from[i / 5]));
        ASSERT_EQ(silent.back()->Reply(), "220 Welcome to Sightwarden FTP Server") << i;
        clock.Advance(1s);
    }
    const auto endedFor = [&](std::size_t which, const char* newcomer) {
        auto c = std::make_unique<RawFtpClient>(s.Port(), newcomer);
        EXPECT_EQ(c->Reply(), "220 Welcome to Sightwarden FTP Server") << newcomer;
        EXPECT_EQ(silent[which]->Reply(), full) << which;
        EXPECT_TRUE(silent[which]->PeerClosed()) << which;
        return c;
    };
    // A camera of another address: the first of 127.0.0.2 goes.
    std::unique_ptr<RawFtpClient> camera = endedFor(0, "127.0.0.6");
    ASSERT_TRUE(camera->LogIn("cam1", "pw"));
    EXPECT_EQ(PassiveStore(*camera, Picture(3000), "up.jpg", "127.0.0.6"), "226 Transfer complete");
    // Then the next in the order they came, though .3 holds more than .2 now. A newcomer
    // of an address that holds old ones itself takes no place.
    std::unique_ptr<RawFtpClient> second = endedFor(1, "127.0.0.6");
    RawFtpClient own(s.Port(), "127.0.0.2");
    EXPECT_EQ(own.Reply(), full);
    EXPECT_TRUE(own.PeerClosed());
    ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 20; }));
    std::unique_ptr<RawFtpClient> third = endedFor(2, "127.0.0.7");
    for (std::size_t i = 3; i < silent.size(); ++i) EXPECT_EQ(silent[i]->Reply(50ms), "") << i;  // the others wait on
    for (auto& c : loggedIn) EXPECT_EQ(c->Command("NOOP"), "200 OK");
    ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 20; }));
    EXPECT_EQ(LogCount(StrFormat(ended.c_str(), "127.0.0.2")), 1);

    // Twenty addresses of one young connection each: a newcomer of another is refused,
    // until the oldest has waited the takeover time.
    server.reset();
    options.maxUsers = 20;
    CFTPServer& t = Server();
    std::vector<std::unique_ptr<RawFtpClient>> ones;
    for (int i = 0; i < 20; ++i) {
        ones.push_back(std::make_unique<RawFtpClient>(t.Port(), ("127.0.1." + std::to_string(i + 1)).c_str()));
        ASSERT_EQ(ones.back()->Reply(), "220 Welcome to Sightwarden FTP Server") << i;
    }
    const std::string refused = "CFTPConnectThread: connection from 127.0.0.7 refused (too many users)";
    const int refusedBefore = LogCount(refused);
    clock.Advance(options.takeoverWait - 1ms);
    RawFtpClient early(t.Port(), "127.0.0.7");
    EXPECT_EQ(early.Reply(), full);
    EXPECT_TRUE(early.PeerClosed());
    ASSERT_TRUE(testenv::WaitFor([&] { return t.Connections() == 20; }));
    EXPECT_EQ(LogCount(refused), refusedBefore + 1);
    clock.Advance(1ms);
    RawFtpClient late(t.Port(), "127.0.0.7");
    EXPECT_EQ(late.Reply(), "220 Welcome to Sightwarden FTP Server");
    EXPECT_EQ(ones[0]->Reply(), full);
    EXPECT_EQ(ones[1]->Reply(50ms), "");

    // Two cameras of one address connect to a server full but for them and log in at
    // once, while a newcomer of another address comes between their USER and PASS.
    server.reset();
    options.maxUsers = 4;
    CFTPServer& u = Server();
    std::vector<std::unique_ptr<RawFtpClient>> sessions;
    for (int i = 0; i < 2; ++i) {
        sessions.push_back(std::make_unique<RawFtpClient>(u.Port()));
        ASSERT_EQ(sessions.back()->Reply(), "220 Welcome to Sightwarden FTP Server");
        ASSERT_TRUE(sessions.back()->LogIn("cam1", "pw"));
    }
    clock.Advance(1min);
    std::vector<std::unique_ptr<RawFtpClient>> cameras;
    for (int i = 0; i < 2; ++i) {
        cameras.push_back(std::make_unique<RawFtpClient>(u.Port(), "127.0.0.8"));
        ASSERT_EQ(cameras.back()->Reply(), "220 Welcome to Sightwarden FTP Server");
        EXPECT_EQ(cameras.back()->Command("USER cam1"), "331 Password required for cam1");
    }
    clock.Advance(options.takeoverWait - 1ms);
    RawFtpClient between(u.Port(), "127.0.0.9");
    EXPECT_EQ(between.Reply(), full);
    for (auto& c : cameras) EXPECT_EQ(c->Command("PASS pw"), "230 User successfully logged in.");
}

// Logins and newcomers at the same moment, round after round: each client of a full
// server either logs in and keeps its place, or is ended before its login ("421" and no
// "230"), never both; the count comes back to none.
TEST_F(FtpServerTest, ALoginAndANewcomerAtTheSameMomentNeverEndALoggedInClient) {
    options.maxUsers = 4;
    options.takeoverWait = 0ms;
    CFTPServer& s = Server();
    const std::string full = "421 Too many users are connected, please try again later.";
    int loggedIn = 0, ended = 0;
    for (int round = 0; round < 30; ++round) {
        std::vector<std::unique_ptr<RawFtpClient>> racers, newcomers;
        for (int i = 0; i < 4; ++i) {
            racers.push_back(std::make_unique<RawFtpClient>(s.Port(), "127.0.0.2"));
            ASSERT_EQ(racers.back()->Reply(), "220 Welcome to Sightwarden FTP Server");
        }
        std::thread arrivals([&] {
            for (int i = 0; i < 4; ++i) newcomers.push_back(std::make_unique<RawFtpClient>(s.Port(), "127.0.0.3"));
        });
        for (auto& c : racers) c->SendRaw("USER cam1\r\nPASS pw\r\n");
        arrivals.join();
        for (auto& c : racers) {
            std::vector<std::string> replies;
            for (std::string r = c->Reply(); !r.empty(); r = c->Reply()) {
                replies.push_back(r);
                if (r.rfind("230", 0) == 0 || r == full) break;
            }
            ASSERT_FALSE(replies.empty()) << round;
            if (replies.back() == full) {
                ++ended;
                EXPECT_TRUE(c->PeerClosed()) << round;
            } else {
                ++loggedIn;
                EXPECT_EQ(replies.back(), "230 User successfully logged in.") << round;
                EXPECT_EQ(c->Command("NOOP"), "200 OK") << round;  // kept
            }
        }
        // Each newcomer has been accepted, so none is left to count in the next round.
        for (auto& c : newcomers) EXPECT_NE(c->Reply(), "") << round;
        racers.clear();
        newcomers.clear();
        ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 0; })) << round;
    }
    EXPECT_EQ(loggedIn + ended, 30 * 4);
}

TEST_F(FtpServerTest, IdleClientIsEndedAfterTheTimeOutButNotWhileDataFlows) {
    FakeClock& clock = UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    CFTPServer& s = Server();
    RawFtpClient idle(s.Port());
    ASSERT_EQ(idle.Reply(), "220 Welcome to Sightwarden FTP Server");
    ASSERT_TRUE(idle.LogIn("cam1", "pw"));
    RawFtpClient busy(s.Port());
    ASSERT_EQ(busy.Reply(), "220 Welcome to Sightwarden FTP Server");
    ASSERT_TRUE(busy.LogIn("cam1", "pw"));
    // A camera slot of the account shows when the session has taken a block.
    CAMSLOT& slot = (*g_CamSlot)[0];
    SlotFill fill;
    fill.name = "cam";
    fill.user = "cam1";
    slot.Fill(fill);
    slot.SetState(kSlotConnected);
    const int data = ftptest::ConnectTo(busy.Pasv());
    ASSERT_EQ(busy.Command("STOR up.jpg").substr(0, 3), "150");
    const std::string picture = Picture(3 * 1000);
    for (int part = 0; part < 3; ++part) {
        slot.secondsSinceRecorded = 99;
        ::send(data, picture.data() + part * 1000, 1000, MSG_NOSIGNAL);
        ASSERT_TRUE(testenv::WaitFor([&] { return slot.secondsSinceRecorded == 0; }));
        clock.Advance(200s);  // 600 s in all, never 300 without a byte
    }
    ::close(data);
    EXPECT_EQ(busy.Reply(), "226 Transfer complete");
    // The idle client has been silent for 600 s: it goes at the next tick.
    EXPECT_EQ(idle.Reply(), "426 Connection timed out, aborting transfer");
    EXPECT_TRUE(idle.PeerClosed());

    // Exactly 300 s is not yet too long.
    RawFtpClient edge(s.Port());
    ASSERT_EQ(edge.Reply(), "220 Welcome to Sightwarden FTP Server");
    ASSERT_TRUE(edge.LogIn("cam1", "pw"));
    clock.Advance(300s);
    EXPECT_EQ(edge.Reply(200ms), "");
    clock.Advance(1s);
    EXPECT_EQ(edge.Reply(), "426 Connection timed out, aborting transfer");
}

// Password guessing over one connection: each failure is answered a second later on
// the station's clock, the third ends the connection, and the log holds the first
// failure of the address and then one count a minute, whatever the number of
// connections. Another session is answered meanwhile.
TEST_F(FtpServerTest, FailedLoginsAreSlowedClosedAfterThreeAndLoggedFolded) {
    FakeClock& clock = UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    CFTPServer& s = Server();
    const std::string line = "Not logged in, user or password incorrect! (127.0.0.1)";
    const int first = LogCount(line);
    const int counted = LogCount(line + " (3 more in the last minute)");
    RawFtpClient busy(s.Port());
    busy.Reply();
    ASSERT_TRUE(busy.LogIn("cam1", "pw"));
    RawFtpClient guess(s.Port());
    guess.Reply();
    std::string lines = "USER cam1\r\n";
    for (int i = 0; i < 10; ++i) lines += "PASS wrong" + std::to_string(i) + "\r\n";
    guess.SendRaw(lines);
    EXPECT_EQ(guess.Reply(), "331 Password required for cam1");
    for (int failure = 1; failure <= 3; ++failure) {
        EXPECT_EQ(guess.Reply(100ms), "") << failure;     // held back
        EXPECT_EQ(busy.Command("NOOP"), "200 OK") << failure;  // the other session goes on
        clock.Advance(1s);
        EXPECT_EQ(guess.Reply(), "530 Not logged in, user or password incorrect!") << failure;
    }
    EXPECT_TRUE(guess.PeerClosed());
    RawFtpClient again(s.Port());
    again.Reply();
    EXPECT_EQ(again.Command("USER cam1"), "331 Password required for cam1");
    again.SendRaw("PASS nope\r\n");
    EXPECT_EQ(again.Reply(100ms), "");
    clock.Advance(1s);
    EXPECT_EQ(again.Reply(), "530 Not logged in, user or password incorrect!");
    EXPECT_EQ(LogCount(line), first + 1);  // once for four failures on two connections
    clock.Advance(60s);
    EXPECT_TRUE(testenv::WaitFor([&] { return LogCount(line + " (3 more in the last minute)") == counted + 1; }));
}

// Whatever a client sends, one that has not logged in is closed once the login
// deadline has passed on the station's clock, with one folded log line for its
// address; one that logs in before it stays.
TEST_F(FtpServerTest, ConnectionsThatDoNotLogInAreClosedAtTheLoginDeadline) {
    FakeClock& clock = UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    CFTPServer& s = Server();
    const std::string line = "CFTPConnectThread: no login within 30 s from 127.0.0.1, disconnected";
    const int logged = LogCount(line);
    const int counted = LogCount(line + " (3 more in the last minute)");
    struct Case {
        const char* what;
        const char* sent;   // every 10 s
        const char* reply;  // to each
        bool logsIn;        // at 20 s
    } cases[] = {
        {"silent", "", "", false},
        {"bytes without a line end", "N", "", false},
        {"whole lines", "NOOP\r\n", "530 Please login with USER and PASS.", false},
        {"user names", "USER cam1\r\n", "331 Password required for cam1", false},
        {"a login", "NOOP\r\n", "530 Please login with USER and PASS.", true},
    };
    std::vector<std::unique_ptr<RawFtpClient>> clients;
    for (const Case& c : cases) {
        clients.push_back(std::make_unique<RawFtpClient>(s.Port()));
        ASSERT_EQ(clients.back()->Reply(), "220 Welcome to Sightwarden FTP Server") << c.what;
    }
    for (int second = 0; second < 30; second += 10) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            if (c.logsIn && second == 20) {
                ASSERT_TRUE(clients[i]->LogIn("cam1", "pw"));
                continue;
            }
            clients[i]->SendRaw(c.sent);
            if (*c.reply) {
                EXPECT_EQ(clients[i]->Reply(), c.reply) << c.what << " " << second;
            }
        }
        clock.Advance(10s);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(clients[i]->Reply(100ms), "") << cases[i].what;  // 30 s: not yet
    clock.Advance(1s);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].logsIn) continue;
        EXPECT_EQ(clients[i]->Reply(), "421 Login timed out, closing control connection.") << cases[i].what;
        EXPECT_TRUE(clients[i]->PeerClosed()) << cases[i].what;
    }
    EXPECT_EQ(clients.back()->Command("NOOP"), "200 OK");
    ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 1; }));
    EXPECT_EQ(LogCount(line), logged + 1);  // once for four
    clock.Advance(60s);
    EXPECT_TRUE(testenv::WaitFor([&] { return LogCount(line + " (3 more in the last minute)") == counted + 1; }));
}

// Once logged in, only whole command lines (and replies and data) keep a connection:
// bytes that never end a line do not put off the idle time-out.
TEST_F(FtpServerTest, BytesWithoutALineEndDoNotPutOffTheIdleTimeOut) {
    FakeClock& clock = UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    CFTPServer& s = Server();
    RawFtpClient drip(s.Port()), lines(s.Port());
    drip.Reply();
    lines.Reply();
    ASSERT_TRUE(drip.LogIn("cam1", "pw"));
    ASSERT_TRUE(lines.LogIn("cam1", "pw"));
    for (const char* byte : {"N", "O", "O"}) {
        drip.SendRaw(byte);
        EXPECT_EQ(lines.Command("NOOP"), "200 OK");
        clock.Advance(100s);
    }
    EXPECT_EQ(drip.Reply(100ms), "");  // 300 s since its login's reply: not yet
    clock.Advance(1s);
    EXPECT_EQ(drip.Reply(), "426 Connection timed out, aborting transfer");
    EXPECT_TRUE(drip.PeerClosed());
    EXPECT_EQ(lines.Command("NOOP"), "200 OK");
}

// One address holds at most five connections that have not logged in: a sixth is
// refused at once (and logged, folded), while another address is served; a login or
// an end gives the place back.
TEST_F(FtpServerTest, AnAddressHoldsAtMostFiveConnectionsWithoutALogin) {
    CFTPServer& s = Server();
    const std::string line = "CFTPServer: connection from 127.0.0.2 refused (too many connections without login)";
    const int logged = LogCount(line);
    std::vector<std::unique_ptr<RawFtpClient>> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_unique<RawFtpClient>(s.Port(), "127.0.0.2"));
        ASSERT_EQ(held.back()->Reply(), "220 Welcome to Sightwarden FTP Server") << i;
    }
    RawFtpClient sixth(s.Port(), "127.0.0.2");
    EXPECT_EQ(sixth.Reply(), CFTPServer::kTooManyFromAddress);
    EXPECT_TRUE(sixth.PeerClosed());
    RawFtpClient camera(s.Port(), "127.0.0.1");
    EXPECT_EQ(camera.Reply(), "220 Welcome to Sightwarden FTP Server");
    EXPECT_TRUE(camera.LogIn("cam1", "pw"));

    ASSERT_TRUE(held[0]->LogIn("cam1", "pw"));
    RawFtpClient next(s.Port(), "127.0.0.2");
    EXPECT_EQ(next.Reply(), "220 Welcome to Sightwarden FTP Server");
    RawFtpClient over(s.Port(), "127.0.0.2");
    EXPECT_EQ(over.Reply(), CFTPServer::kTooManyFromAddress);
    held[1]->Close();
    ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 6; }));
    RawFtpClient last(s.Port(), "127.0.0.2");
    EXPECT_EQ(last.Reply(), "220 Welcome to Sightwarden FTP Server");
    EXPECT_EQ(s.Connections(), 7);  // the refused ones never counted
    EXPECT_EQ(LogCount(line), logged + 1);
}

// Failed logins count per address and name: three cameras of 127.0.0.2 whose passwords
// the station no longer has fail ten times each within a minute, and those names are
// refused from that address at once, the right password too, until a minute passes
// without a failure of them; a fourth camera of the address logs in and uploads all
// along, and the names log in from another address.
TEST_F(FtpServerTest, TenFailedLoginsOfANameRefuseOnlyThatNameFromItsAddress) {
    FakeClock& clock = UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    for (const char* name : {"cam2", "cam3", "cam4"}) Account(name, "pw", tree.home, "");
    CFTPServer& s = Server();
    const char* wrong = "530 Not logged in, user or password incorrect!";
    const auto connect = [&](const char* from) {
        auto c = std::make_unique<RawFtpClient>(s.Port(), from);
        EXPECT_EQ(c->Reply(), "220 Welcome to Sightwarden FTP Server") << from;
        return c;
    };
    const auto login = [&](RawFtpClient& c, const char* name, const char* password) {
        EXPECT_EQ(c.Command(std::string("USER ") + name), std::string("331 Password required for ") + name);
        c.SendRaw(std::string("PASS ") + password + "\r\n");
    };
    // Ten failures of each name, three a connection, each answered a second late.
    for (const char* name : {"cam1", "cam2", "cam3"}) {
        std::unique_ptr<RawFtpClient> c;
        for (int failure = 0; failure < 10; ++failure) {
            if (failure % 3 == 0) c = connect("127.0.0.2");
            login(*c, name, "old");
            EXPECT_EQ(c->Reply(50ms), "") << name << failure;
            clock.Advance(1s);
            EXPECT_EQ(c->Reply(), wrong) << name << failure;
        }
    }
    ASSERT_TRUE(testenv::WaitFor([&] { return s.Connections() == 0; }));
    const auto refusedAtOnce = [&](const char* name) {
        const int before = s.Connections();
        auto c = connect("127.0.0.2");
        login(*c, name, "pw");
        EXPECT_EQ(c->Reply(), wrong) << name;  // the clock stands: no delay
        c.reset();
        EXPECT_TRUE(testenv::WaitFor([&] { return s.Connections() == before; }));
    };
    for (const char* name : {"cam1", "CAM2", "cam3"}) refusedAtOnce(name);
    auto fourth = connect("127.0.0.2");
    login(*fourth, "cam4", "pw");
    EXPECT_EQ(fourth->Reply(), "230 User successfully logged in.");
    EXPECT_EQ(PassiveStore(*fourth, Picture(3000), "up.jpg", "127.0.0.2"), "226 Transfer complete");
    auto elsewhere = connect("127.0.0.3");
    login(*elsewhere, "cam1", "pw");
    EXPECT_EQ(elsewhere->Reply(), "230 User successfully logged in.");
    EXPECT_EQ(LogCount("CFTPControlSocket: login of user cam1 from 127.0.0.2 refused (too many failed logins)"), 1);
    // The last failure of cam3 came a second before the clock's last step.
    clock.Advance(58s);
    refusedAtOnce("cam3");
    clock.Advance(1s);
    auto again = connect("127.0.0.2");
    for (const char* name : {"cam1", "cam2", "cam3"}) {
        login(*again, name, "pw");
        EXPECT_EQ(again->Reply(), "230 User successfully logged in.") << name;
    }
}

TEST_F(FtpServerTest, CommandLinesAsARawClientSendsThem) {
    CFTPServer& s = Server();
    RawFtpClient c(s.Port());
    c.Reply();
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    c.SendRaw("NO");
    EXPECT_EQ(c.Reply(100ms), "");
    c.SendRaw("OP\r\n");
    EXPECT_EQ(c.Reply(), "200 OK");
    c.SendRaw("NOOP\r\nSYST\r\n");
    EXPECT_EQ(c.Reply(), "200 OK");
    EXPECT_EQ(c.Reply(), "215 UNIX Type: L8");
    c.SendRaw("NOOP\nSYST\r\n");
    EXPECT_EQ(c.Reply(), "502 Command not implemented.");
    c.SendRaw(std::string("NOOP\0SYST\r\nPWD\r\n", 16));
    EXPECT_EQ(c.Reply(), "200 OK");
    EXPECT_EQ(c.Reply(), "257 \"/\" is current directory.");

    const int logged = LogCount("command line longer than");
    c.SendRaw(std::string(options.maxLine + 10, 'A'));
    EXPECT_EQ(c.Reply(), "500 Command line too long.");
    EXPECT_TRUE(c.PeerClosed());
    EXPECT_EQ(LogCount("command line longer than"), logged + 1);
}

TEST_F(FtpServerTest, PassiveDataConnectionTakesOnlyTheClientsAddress) {
    FakeClock& clock = UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    CFTPServer& s = Server();
    RawFtpClient c(s.Port());
    c.Reply();
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    const std::uint16_t port = c.Pasv();
    ASSERT_NE(port, 0);
    const std::string line = "CFTPDataSocket: data connection from 127.0.0.2 refused";
    const int refused = LogCount(line);
    const int counted = LogCount(line + " (2 more in the last minute)");
    for (int i = 0; i < 3; ++i) {
        const int stranger = ftptest::ConnectTo(port, "127.0.0.2");
        ASSERT_GE(stranger, 0);
        EXPECT_EQ(ftptest::ReadAll(stranger, 5s), "");  // closed without a byte
        ::close(stranger);
    }
    EXPECT_EQ(LogCount(line), refused + 1);  // the repeats folded
    clock.Advance(60s);
    EXPECT_TRUE(testenv::WaitFor([&] { return LogCount(line + " (2 more in the last minute)") == counted + 1; }));
    const int data = ftptest::ConnectTo(port);
    EXPECT_EQ(c.Command("LIST"), "150 Opening ASCII mode data connection for directory list.");
    const std::string listing = ftptest::ReadAll(data);
    ::close(data);
    EXPECT_EQ(c.Reply(), "226 Transfer complete");
    EXPECT_NE(listing.find("drwx------ 1 user group           "), std::string::npos) << listing;
    EXPECT_NE(listing.find(" file.txt\r\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("link_out"), std::string::npos) << listing;  // a link out of home is not shown
}

TEST_F(FtpServerTest, DataConnectionClosedOutsideATransferGetsNoReply) {
    CFTPServer& s = Server();
    RawFtpClient c(s.Port());
    c.Reply();
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    const int data = ftptest::ConnectTo(c.Pasv());
    ASSERT_GE(data, 0);
    ::close(data);
    EXPECT_EQ(c.Reply(300ms), "");
    EXPECT_EQ(c.Command("NOOP"), "200 OK");
    // The passive connection went with the close: the next transfer needs a new PASV,
    // without one it goes to the client's own port, where nothing listens.
    EXPECT_EQ(c.Command("LIST").substr(0, 3), "150");
    EXPECT_EQ(c.Reply().substr(0, 3), "425");
}

TEST_F(FtpServerTest, UploadsBecomeFramesOfTheHourlyFileInBothFolders) {
    UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    users[0].headerName = "Header-Name-That-Is-Long";
    CFTPServer& s = Server();
    RawFtpClient c(s.Port());
    c.Reply();
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    const std::string first = Picture(5000, 1), second = Picture(7000, 2), third = Picture(6000, 3);
    EXPECT_EQ(PassiveStore(c, first, "Cam1/y.jpg"), "226 Transfer complete");
    EXPECT_EQ(ActiveStore(c, second + "\r\n"), "226 Transfer complete");  // the CR LF is dropped
    EXPECT_EQ(PassiveStore(c, third), "226 Transfer complete");
    EXPECT_FALSE(std::filesystem::exists(tree.home + "/Cam1/y.jpg"));  // nothing under the client's name

    // The mirror folder starts its file in the middle of the hour with its own header.
    std::filesystem::remove(HomeFile(mirror));
    const std::string fourth = Picture(4000, 4);
    EXPECT_EQ(PassiveStore(c, fourth), "226 Transfer complete");

    const std::string home = testenv::ReadFile(HomeFile(tree.home));
    const mjp::File parsed = mjp::Parse(home, false);
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.frames.size(), 4u);
    EXPECT_EQ(parsed.name, "Header-Name-Tha");
    EXPECT_EQ(parsed.start, "20260315100000");
    EXPECT_EQ(parsed.end, "20260315110000");
    EXPECT_EQ(parsed.frames[0].jpeg, first);
    EXPECT_EQ(parsed.frames[1].jpeg, second);
    EXPECT_EQ(parsed.frames[2].jpeg, third);
    EXPECT_EQ(parsed.frames[3].jpeg, fourth);
    EXPECT_EQ(parsed.frames[0].time, 20u * 60 + 30);
    EXPECT_EQ(home.size(), 81 + 3 * 101 + first.size() + second.size() + third.size() + fourth.size());
    const mjp::File mirrored = mjp::Parse(testenv::ReadFile(HomeFile(mirror)), false);
    ASSERT_EQ(mirrored.error, "");
    ASSERT_EQ(mirrored.frames.size(), 1u);
    EXPECT_EQ(mirrored.frames[0].jpeg, fourth);
}

TEST_F(FtpServerTest, UploadsThatCannotBeRecordedGetAFailureReplyAndLeaveTheFileWhole) {
    UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    Account("nodirs", "pw", "", "");
    Account("badhome", "pw", tree.root + "/missing", "");
    Account("gone", "pw", tree.home, "");
    CFTPServer& s = Server();
    RawFtpClient c(s.Port());
    c.Reply();
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    const std::string png = "\x89PNG\r\n\x1A\n" + std::string(3000, 'p');
    const std::string whole = Picture(20000, 6);
    const std::size_t limit = CFTPDataSocketA::kCapacity - CFTPDataSocketA::kHeaderRoom;
    struct Case {
        bool active;
        std::string bytes;
        const char* reply;
        std::size_t recorded;  // bytes of the frame written
    } cases[] = {
        // Both modes: one whole picture, a trailing CR LF dropped, below the limit.
        {false, whole, "226 Transfer complete", whole.size()},
        {true, whole + "\r\n", "226 Transfer complete", whole.size()},
        {false, whole + "\r\n", "226 Transfer complete", whole.size()},
        {false, Picture(limit - 1), "226 Transfer complete", limit - 1},
        {true, Picture(limit - 1), "226 Transfer complete", limit - 1},
        // An upload cut off midway, other bytes, nothing.
        {false, whole.substr(0, 8192), "550 Not a JPEG picture, nothing recorded.", 0},
        {false, whole.substr(0, whole.size() - 1), "550 Not a JPEG picture, nothing recorded.", 0},
        {true, whole.substr(0, 8192), "550 Not a JPEG picture, nothing recorded.", 0},
        {false, png, "550 Not a JPEG picture, nothing recorded.", 0},
        {true, "not a picture", "550 Not a JPEG picture, nothing recorded.", 0},
        {false, "", "550 Not a JPEG picture, nothing recorded.", 0},
        // Past the limit.
        {false, Picture(limit), "552 Picture too large, nothing recorded.", 0},
        {true, Picture(limit), "552 Picture too large, nothing recorded.", 0},
        {false, Picture(300000, 5), "552 Picture too large, nothing recorded.", 0},
    };
    std::size_t expected = 0;  // bytes of the home file
    int frames = 0;
    const int sizeErrors = LogCount("CFTPDataSocketA: Jpeg data size error (127.0.0.1)");
    const int passiveSizeErrors = LogCount("CFTPDataSocket: Jpeg data size error (127.0.0.1)");
    for (const Case& k : cases) {
        EXPECT_EQ(k.active ? ActiveStore(c, k.bytes) : PassiveStore(c, k.bytes), k.reply)
            << k.active << " " << k.bytes.size();
        if (k.recorded) {
            expected += (frames++ ? 101 : 81) + k.recorded;
            const std::string file = testenv::ReadFile(HomeFile(tree.home));
            ASSERT_GE(file.size(), k.recorded);
            EXPECT_TRUE(file.compare(file.size() - k.recorded, k.recorded, k.bytes, 0, k.recorded) == 0) << k.bytes.size();
        }
        EXPECT_EQ(testenv::ReadFile(HomeFile(tree.home)).size(), expected) << k.active << " " << k.bytes.size();
    }
    EXPECT_EQ(LogCount("CFTPDataSocketA: Jpeg data size error (127.0.0.1)"), sizeErrors + 1);
    EXPECT_EQ(LogCount("CFTPDataSocket: Jpeg data size error (127.0.0.1)"), passiveSizeErrors + 1);  // two, folded
    const std::string file = testenv::ReadFile(HomeFile(tree.home));
    EXPECT_EQ(mjp::Parse(file, false).error, "");
    EXPECT_EQ(file, testenv::ReadFile(HomeFile(mirror)));

    // A passive upload is ended once it passes the limit, while the client still sends.
    const int data = ftptest::ConnectTo(c.Pasv());
    ASSERT_EQ(c.Command("STOR big.jpg").substr(0, 3), "150");
    const std::string big = Picture(limit + 10000, 7);
    ::send(data, big.data(), big.size(), MSG_NOSIGNAL);
    EXPECT_EQ(c.Reply(), "552 Picture too large, nothing recorded.");
    ::close(data);
    EXPECT_EQ(c.Command("NOOP"), "200 OK");
    EXPECT_EQ(testenv::ReadFile(HomeFile(tree.home)).size(), file.size());

    // Accounts whose uploads have nowhere to go.
    RawFtpClient n(s.Port());
    n.Reply();
    ASSERT_TRUE(n.LogIn("nodirs", "pw"));
    const int noDir = LogCount("CFTPDataSocket: File save homedirectory or mirrordirectory not found");
    // Its home is the empty text: nothing resolves, so the upload is refused at once.
    EXPECT_EQ(n.Command("STOR x.jpg"), "550 Filename invalid.");
    RawFtpClient b(s.Port());
    b.Reply();
    ASSERT_TRUE(b.LogIn("badhome", "pw"));
    EXPECT_EQ(b.Command("STOR x.jpg"), "550 Filename invalid.");
    EXPECT_EQ(LogCount("CFTPDataSocket: File save homedirectory or mirrordirectory not found"), noDir);

    // An account deleted after its login: the next upload is refused.
    RawFtpClient g(s.Port());
    g.Reply();
    ASSERT_TRUE(g.LogIn("gone", "pw"));
    std::vector<CUser> kept(users.begin(), users.begin() + 1);
    s.Users().SetData(kept);
    EXPECT_EQ(PassiveStore(g, Picture(2000)), "450 Can't access file.");
    EXPECT_EQ(testenv::ReadFile(HomeFile(tree.home)).size(), file.size());
}

// Real pictures, whole and cut, through both kinds of data connection: a structurally
// whole picture from the upload's start is recorded up to its FF D9, bytes the decoder
// skips before its markers with it and bytes behind it without them, in home and mirror
// alike; a cut one is refused.
TEST_F(FtpServerTest, OnlyAStructurallyWholePictureIsRecorded) {
    UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    using jpegtest::Bytes;
    const auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    const auto cut = [](const Bytes& b, std::size_t n) { return std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); };
    const Bytes base = mjptest::Picture(320, 240, 40, {"-quality", "90"});
    const Bytes progressive = mjptest::Picture(320, 240, 80, {"-progressive"});
    const Bytes restarts = mjptest::Picture(320, 240, 120, {"-restart", "1B"});
    const Bytes thumbnail = mjptest::Picture(80, 60, 220);
    const Bytes thumbnailed = mjptest::WithThumbnail(base, thumbnail);
    const std::size_t afterThumbnail = 2 + 4 + 6 + 44 + thumbnail.size();  // SOI, APP1 head, Exif, TIFF, thumbnail
    Bytes strayBytes = base;  // a byte before the first table, as some cameras send it
    for (std::size_t i = 2; i + 1 < strayBytes.size(); ++i)
        if (strayBytes[i] == 0xFF && strayBytes[i + 1] == 0xDB) {
            strayBytes.insert(strayBytes.begin() + static_cast<std::ptrdiff_t>(i), 0x00);
            break;
        }
    std::size_t secondScan = 0;
    for (int scans = 0; scans < 2; ++secondScan)
        if (progressive[secondScan] == 0xFF && progressive[secondScan + 1] == 0xDA) ++scans;
    const char* kDone = "226 Transfer complete";
    const char* kRefused = "550 Not a JPEG picture, nothing recorded.";
    const struct {
        const char* name;
        std::string bytes;
        const char* reply;
        std::size_t recorded;  // bytes of the frame written
    } cases[] = {
        {"baseline", text(base), kDone, base.size()},
        {"progressive", text(progressive), kDone, progressive.size()},
        {"restart markers", text(restarts), kDone, restarts.size()},
        {"an embedded thumbnail", text(thumbnailed), kDone, thumbnailed.size()},
        {"a CR LF behind it", text(thumbnailed) + "\r\n", kDone, thumbnailed.size()},
        {"a stray byte before a marker", text(strayBytes), kDone, strayBytes.size()},
        {"padding behind its FF D9", text(base) + std::string(300, '\0'), kDone, base.size()},
        {"bytes behind its FF D9", text(base) + "more", kDone, base.size()},
        {"a second picture behind it", text(base) + text(restarts), kDone, base.size()},
        {"cut right behind the thumbnail", cut(thumbnailed, afterThumbnail), kRefused, 0},
        {"cut inside the scan", cut(base, base.size() / 2), kRefused, 0},
        {"progressive, cut between its scans", cut(progressive, secondScan - 1), kRefused, 0},
        {"a segment length past the end", text(mjptest::WithFirstSegmentLength(restarts, 0xFFF0)), kRefused, 0},
        {"bytes behind a cut picture", cut(base, base.size() - 2) + std::string(300, '\0'), kRefused, 0},
        {"FF D8 FF D9", "\xFF\xD8\xFF\xD9", kRefused, 0},
    };
    ASSERT_EQ(std::string(cases[9].name), "cut right behind the thumbnail");
    ASSERT_EQ(cases[9].bytes.substr(cases[9].bytes.size() - 2), "\xFF\xD9");
    CFTPServer& s = Server();
    RawFtpClient c(s.Port());
    c.Reply();
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    std::vector<std::string> recorded;
    std::size_t expected = 0;  // bytes of each file
    for (bool active : {false, true})
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << (active ? "active: " : "passive: ") << k.name);
            EXPECT_EQ(active ? ActiveStore(c, k.bytes) : PassiveStore(c, k.bytes), k.reply);
            if (k.recorded) {
                expected += (recorded.empty() ? 81 : 101) + k.recorded;
                recorded.push_back(k.bytes.substr(0, k.recorded));
            }
            for (const std::string& dir : {tree.home, mirror})
                EXPECT_EQ(std::filesystem::exists(HomeFile(dir)) ? testenv::ReadFile(HomeFile(dir)).size() : 0, expected);
        }
    for (const std::string& dir : {tree.home, mirror}) {
        SCOPED_TRACE(dir);
        const mjp::File file = mjp::Parse(testenv::ReadFile(HomeFile(dir)), false);
        ASSERT_EQ(file.error, "");
        ASSERT_EQ(file.frames.size(), recorded.size());
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            EXPECT_EQ(file.frames[i].jpeg, recorded[i]);
            EXPECT_GT(jpegtest::Djpeg(Bytes(file.frames[i].jpeg.begin(), file.frames[i].jpeg.end())).width, 0);
        }
    }
}

// The error is told once while other writers record into their own good folders
// between the uploads.
TEST_F(FtpServerTest, UploadWhoseFilesCannotBeOpenedIsRefusedAndLoggedOnce) {
    UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    const std::string other = tree.root + "/other";
    std::filesystem::create_directory(other);
    Account("cam2", "pw", other, other + "/m");
    std::filesystem::create_directory(other + "/m");
    CFTPServer& s = Server();
    RawFtpClient c(s.Port());
    c.Reply();
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    RawFtpClient second(s.Port());
    second.Reply();
    ASSERT_TRUE(second.LogIn("cam2", "pw"));
    CAMSLOT camera;
    camera.SetName("door");
    // The hour's file in home is a folder: it cannot be opened; the mirror still records.
    std::filesystem::create_directory(HomeFile(tree.home));
    const int logged = LogCount("CFTPDataSocket: FTP Up file open error (home)");
    EXPECT_EQ(PassiveStore(c, Picture(2000)), "226 Transfer complete");
    const std::function<void()> otherWriters[] = {
        [&] { EXPECT_EQ(PassiveStore(second, Picture(2000)), "226 Transfer complete"); },
        [&] {
            const std::string jpeg = Picture(1000);
            EXPECT_EQ(CDiv::SaveJpeg(other, other + "/m", "door", reinterpret_cast<const std::uint8_t*>(jpeg.data()),
                                     jpeg.size(), 0, camera),
                      0);
        },
    };
    for (const std::function<void()>& write : otherWriters) {
        write();
        EXPECT_EQ(PassiveStore(c, Picture(2000)), "226 Transfer complete");
    }
    EXPECT_EQ(LogCount("CFTPDataSocket: FTP Up file open error (home)"), logged + 1);
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(HomeFile(mirror)), false).frames.size(), 3u);
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(other + "/cam2_20260315_10.mjp"), false).frames.size(), 1u);
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(other + "/door_20260315_10.mjp")).frames.size(), 1u);
    // With the mirror gone too nothing can be recorded.
    std::filesystem::remove(HomeFile(mirror));
    std::filesystem::create_directory(HomeFile(mirror));
    EXPECT_EQ(PassiveStore(c, Picture(2000)), "451 Upload could not be recorded.");
}

// An account whose home is spelled otherwise than a camera's folder still writes
// under the file's one lock: its upload waits while another writer holds it.
TEST_F(FtpServerTest, UploadTakesTheFilesLockWhateverTheSpellingOfItsHome) {
    UseClock(LocalTime::Make(2026, 3, 15, 10, 20, 30));
    std::filesystem::create_directory_symlink(tree.home, tree.root + "/homelink");
    const std::string spellings[] = {tree.home + "/", tree.home + "//", tree.home + "/./Cam1/..", tree.root + "/homelink"};
    users.clear();
    Account("cam1", "pw", "", "");
    const std::shared_ptr<std::mutex> lock = RecordFile::LockFor(HomeFile(tree.home));
    std::size_t frames = 0;
    for (const std::string& home : spellings) {
        server.reset();
        users[0].homeDir = home;
        CFTPServer& s = Server();
        RawFtpClient c(s.Port());
        c.Reply();
        ASSERT_TRUE(c.LogIn("cam1", "pw"));
        std::unique_lock held(*lock);
        const int data = ftptest::ConnectTo(c.Pasv());
        ASSERT_EQ(c.Command("STOR up.jpg").substr(0, 3), "150");
        ftptest::SendAllAndClose(data, Picture(2000, static_cast<int>(frames)));
        EXPECT_EQ(c.Reply(300ms), "") << home;  // waits for the lock
        held.unlock();
        EXPECT_EQ(c.Reply(), "226 Transfer complete") << home;
        ++frames;
    }
    const mjp::File file = mjp::Parse(testenv::ReadFile(HomeFile(tree.home)), false);
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.frames.size(), frames);
}

TEST_F(FtpServerTest, UploadsMarkTheScreensOfTheAccountsCameras) {
    CFTPServer& s = Server();
    struct Case {
        int evflag;
        int screen;
        bool marked;
    } cases[] = {{1, 2, true}, {0, 2, false}, {1, kNoScreen, false}};
    for (const Case& k : cases) {
        g_Settings.EVFLAG = k.evflag;
        PublishSettings();
        CAMSLOT& slot = (*g_CamSlot)[5];
        SlotFill fill;
        fill.name = "door";
        fill.user = "cam1";
        fill.screen = k.screen;
        slot.Fill(fill);
        slot.screen = k.screen;
        slot.SetState(kSlotConnected);
        slot.secondsSinceRecorded = 50;
        CAMSLOT& other = (*g_CamSlot)[6];  // another user's camera
        fill.user = "cam2";
        fill.screen = 3;
        other.Fill(fill);
        other.screen = 3;
        other.SetState(kSlotConnected);
        other.secondsSinceRecorded = 50;
        for (ScreenState& screen : g_ViewSlot) screen.liveState = 0;
        RawFtpClient c(s.Port());
        c.Reply();
        ASSERT_TRUE(c.LogIn("cam1", "pw"));
        EXPECT_EQ(PassiveStore(c, Picture(1500)), "226 Transfer complete");
        EXPECT_EQ(slot.secondsSinceRecorded.load(), 0);
        EXPECT_EQ(other.secondsSinceRecorded.load(), 50);
        EXPECT_EQ(g_ViewSlot[2].liveState.load(), k.marked ? 3 : 0) << k.evflag << " " << k.screen;
        EXPECT_EQ(g_ViewSlot[3].liveState.load(), 0);
    }
}

TEST_F(FtpServerTest, RetrieveSendsTheFileAndSizeCountsPast4GiB) {
    CFTPServer& s = Server();
    testenv::WriteFile(tree.home + "/empty.bin", "");
    const std::string content = Picture(20000, 9);
    testenv::WriteFile(tree.home + "/Cam1/pic.jpg", content);
    {
        const int fd = ::open((tree.home + "/huge.bin").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_EQ(::ftruncate(fd, 5LL * 1024 * 1024 * 1024), 0);  // sparse
        ::close(fd);
    }
    RawFtpClient c(s.Port());
    c.Reply();
    ASSERT_TRUE(c.LogIn("cam1", "pw"));
    EXPECT_EQ(c.Command("SIZE huge.bin"), "213 5368709120");

    ftptest::PortListener listener;
    EXPECT_EQ(c.Command(listener.PortCommand()), "200 Port command successful.");
    EXPECT_EQ(c.Command("RETR cam1/PIC.JPG"), "150 Opening BINARY mode data connection for file transfer.");
    const int active = listener.Accept();
    EXPECT_EQ(ftptest::ReadAll(active), content);
    ::close(active);
    EXPECT_EQ(c.Reply(), "226 Transfer complete");

    int data = ftptest::ConnectTo(c.Pasv());
    EXPECT_EQ(c.Command("RETR empty.bin").substr(0, 3), "150");
    EXPECT_EQ(ftptest::ReadAll(data), "");
    ::close(data);
    EXPECT_EQ(c.Reply(), "226 Transfer complete");

    // The client goes away in the middle of a download.
    data = ftptest::ConnectTo(c.Pasv());
    EXPECT_EQ(c.Command("RETR huge.bin").substr(0, 3), "150");
    EXPECT_FALSE(ftptest::ReadSome(data, 5s).empty());
    ::close(data);
    EXPECT_EQ(c.Reply(), "426 Connection closed; transfer aborted.");
    EXPECT_EQ(c.Command("NOOP"), "200 OK");
}
