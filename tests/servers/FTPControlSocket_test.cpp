// The control connection's commands and replies, driven without sockets: login, the
// refusals before it, paths and rights, PORT and PASV, the data-connection waits and
// the line splitting.

#include "FtpTestSupport.h"

#include "app/LogFile.h"

#include <gtest/gtest.h>

#include "servers/FTPDataSocketA.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using ftptest::Session;
using namespace std::chrono_literals;

namespace {

struct Step {
    const char* line;
    const char* replies;  // joined by '|'
};

void Expect(Session& s, const std::vector<Step>& steps) {
    for (const Step& step : steps) EXPECT_EQ(s.Say(step.line), step.replies) << step.line;
}

// The same, failed logins answered after their delay.
void Expect(Session& s, FakeClock& clock, const std::vector<Step>& steps) {
    for (const Step& step : steps) EXPECT_EQ(s.SayPastDelay(clock, step.line), step.replies) << step.line;
}

}  // namespace

TEST(FtpControl, LoginAndTheRefusalsBeforeIt) {
    FakeClock clock;
    CUser open, refused, empty;
    open.name = "cam1";
    open.password = "Secret";
    refused.name = "gate";
    refused.password = "pw";
    refused.loginRefused = 1;
    empty.name = "nopass";  // an account without a password takes none
    Session s;
    s.host.users.SetData({open, refused, empty});
    Expect(s, clock, {
               {"PWD", "530 Please login with USER and PASS."},
               {"QUIT", "530 Please login with USER and PASS."},
               {"PASS x", "503 Login with USER first."},
               {"user Cam1", "331 Password required for Cam1"},  // lower-case word; the name as given
               {"PASS secret", "530 Not logged in, user or password incorrect!"},  // case counts
               {"LIST", "530 Please login with USER and PASS."},
               {"PASS Secret", "230 User successfully logged in."},
               {"PWD", "257 \"/\" is current directory."},
               {"USER gate", "331 Password required for gate"},
               {"PWD", "530 Please login with USER and PASS."},  // USER logged the first one out
               {"PASS pw", "530 Not logged in, user or password incorrect!"},  // the third failure
               {"PWD", ""},
           });
    EXPECT_TRUE(s.connection.closed);
    // The session learns of the first login only; a USER since does not undo it.
    EXPECT_EQ(s.connection.logins, 1);
    EXPECT_TRUE(s.control.HasLoggedIn());
    // One row for the one login; USER took it away again.
    EXPECT_EQ(s.host.rows, (std::vector<std::string>{"+Cam1", "-Cam1"}));
    // The password never reaches the status line.
    for (const std::string& line : s.host.trace) EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
    EXPECT_EQ(s.host.trace[4], "[7] PASS ");

    Session other;
    other.host.users.SetData({open, refused, empty});
    Expect(other, clock, {
               {"USER nopass", "331 Password required for nopass"},
               {"PASS ", "530 Not logged in, user or password incorrect!"},
               {"PASS anything", "530 Not logged in, user or password incorrect!"},
               {"USER nobody", "331 Password required for nobody"},
               {"PASS x", "530 Not logged in, user or password incorrect!"},
           });
    EXPECT_TRUE(other.connection.closed);
}

// A failed login is answered after a delay, during which the lines that follow wait,
// and the third ends the connection; each failure goes to the server's folded log with
// the peer's address. A login that succeeds is answered at once.
TEST(FtpControl, FailedLoginsAreAnsweredLateAndTheThirdEndsTheConnection) {
    FakeClock clock;
    CUser account;
    account.name = "cam1";
    account.password = "pw";
    Session s;
    s.host.users.SetData({account});
    s.connection.peer.address = {192, 168, 0, 9};
    const std::string wrong = "530 Not logged in, user or password incorrect!";
    EXPECT_EQ(s.Feed("USER cam1\r\nPASS a\r\nPASS b\r\nPASS c\r\nPASS pw\r\nNOOP\r\n"), "331 Password required for cam1");
    for (int failure = 1; failure <= 3; ++failure) {
        EXPECT_TRUE(s.control.Waiting()) << failure;
        const std::size_t before = s.connection.sent.size();
        clock.Advance(999ms);
        s.control.Tick();
        EXPECT_EQ(s.Replies(before), "") << failure;
        clock.Advance(1ms);
        s.control.Tick();
        EXPECT_EQ(s.Replies(before), wrong) << failure;
        EXPECT_EQ(s.connection.closed, failure == 3) << failure;
    }
    EXPECT_EQ(s.Feed("NOOP\r\n"), "");  // closed: PASS pw and NOOP are never answered
    EXPECT_EQ(s.host.failedLogins, std::vector<std::string>(3, "Not logged in, user or password incorrect! 192.168.0.9 cam1"));

    Session t;
    t.host.users.SetData({account});
    EXPECT_EQ(t.SayPastDelay(clock, "PASS early"), "503 Login with USER first.");
    EXPECT_EQ(t.host.failedLogins, std::vector<std::string>{"Login with USER first. 127.0.0.1 "});
    Expect(t, clock, {{"USER cam1", "331 Password required for cam1"},
                      {"PASS bad", wrong.c_str()}});
    EXPECT_EQ(t.Feed("PASS pw\r\nPWD\r\n"), "230 User successfully logged in.|257 \"/\" is current directory.");
}

// A name that its host refuses from the client's address after its failures gets the
// failure reply at once, whatever its password, without counting as a failure of its
// own; it counts towards the connection's three. Other names log in as usual.
TEST(FtpControl, ANameRefusedForItsFailuresIsAnsweredAtOnceWithoutAPasswordCheck) {
    FakeClock clock;
    CUser cam3, cam4;
    cam3.name = "cam3";
    cam3.password = "pw3";
    cam4.name = "cam4";
    cam4.password = "pw4";
    Session s;
    s.host.users.SetData({cam3, cam4});
    s.connection.peer.address = {192, 168, 0, 9};
    s.host.refusedLogins = {"192.168.0.9 cam3"};
    const char* wrong = "530 Not logged in, user or password incorrect!";
    Expect(s, {
               {"USER cam3", "331 Password required for cam3"},
               {"PASS pw3", wrong},  // at once: no delay to wait
               {"PASS nope", wrong},
               {"USER cam4", "331 Password required for cam4"},
               {"PASS pw4", "230 User successfully logged in."},
           });
    EXPECT_TRUE(s.host.failedLogins.empty());
    EXPECT_EQ(s.host.peerLog, std::vector<std::string>(2, "CFTPControlSocket: login of user cam3 from 192.168.0.9 refused "
                                                          "(too many failed logins)"));
    Session t;
    t.host.users.SetData({cam3});
    t.host.refusedLogins = {"127.0.0.1 cam3"};
    Expect(t, clock, {{"USER cam3", "331 Password required for cam3"},
                      {"PASS pw3", wrong},
                      {"PASS pw3", wrong},
                      {"USER nobody", "331 Password required for nobody"},
                      {"PASS x", wrong}});  // the third on the connection: it closes
    EXPECT_TRUE(t.connection.closed);
    EXPECT_EQ(t.host.failedLogins, std::vector<std::string>{"Not logged in, user or password incorrect! 127.0.0.1 nobody"});
    // A long name is cut in the log line.
    Session u;
    const std::string name(100, 'n');
    u.host.refusedLogins = {"127.0.0.1 " + name};
    u.Say("USER " + name);
    EXPECT_EQ(u.Say("PASS x"), wrong);
    EXPECT_EQ(u.host.peerLog, std::vector<std::string>{"CFTPControlSocket: login of user " + std::string(64, 'n') +
                                                       " from 127.0.0.1 refused (too many failed logins)"});
}

// A connection whose place went to a newcomer while it had not logged in is not logged
// in by a right password that comes after: no reply, and the lines behind it are dropped
// (the session then ends it).
TEST(FtpControl, ALoginAfterThePlaceWentToANewcomerDoesNotLogIn) {
    ftptest::HomeTree t;
    Session s;
    s.connection.placeGone = true;
    CUser u;
    u.name = "cam1";
    u.password = "pw";
    u.homeDir = t.home;
    s.host.users.SetData({u});
    EXPECT_EQ(s.Say("USER cam1"), "331 Password required for cam1");
    EXPECT_EQ(s.Feed("PASS pw\r\nPWD\r\n"), "");
    EXPECT_FALSE(s.control.HasLoggedIn());
    EXPECT_EQ(s.control.GetState(), CFTPControlSocket::kNotLoggedIn);
    EXPECT_TRUE(s.host.rows.empty());
}

TEST(FtpControl, CameraLoginTakesAnAnalogCameraNameAsPassword) {
    ftptest::HomeTree t;
    FakeClock clock;
    Session s;
    CCamera camera;
    camera.name = "Door";
    camera.homeDir = t.home;
    s.host.cameras = {camera};
    Expect(s, clock, {
               {"USER BYFSYXJ", "331 Password required for BYFSYXJ"},
               {"PASS nocamera", "530 Not logged in, user or password incorrect!"},
               {"PASS door", "230 User successfully logged in."},
               {"CWD Cam1", "250 \"/cam1\" is current directory."},
               {"SIZE inner.txt", "213 5"},
               {"STOR x.jpg", "550 Permission denied."},  // download only
           });
    // Each use of the camera login is logged, folded with the other lines of peers.
    ASSERT_FALSE(s.host.peerLog.empty());
    EXPECT_EQ(s.host.peerLog[0], "CFTPControlSocket: camera login of analog camera Door from 127.0.0.1");
    // With the setting emptied there is no camera login.
    Session off;
    off.host.cameras = {camera};
    off.host.cameraUser.clear();
    Expect(off, clock, {{"USER byfsyxj", "331 Password required for byfsyxj"},
              {"PASS Door", "530 Not logged in, user or password incorrect!"}});
}

// Analog cameras all log in with the camera user: a failure, and a refusal after many,
// is counted for the camera each one names, never for the camera user, so one camera
// with a wrong name refuses no other camera, nor an account of its name.
TEST(FtpControl, TheCameraLoginCountsItsFailuresForTheCameraItNames) {
    ftptest::HomeTree t;
    FakeClock clock;
    CCamera door, gate;
    door.name = "door";
    door.homeDir = t.home;
    gate.name = "gate";
    gate.homeDir = t.home;
    CUser account;
    account.name = "door";
    account.password = "pw";
    Session s;
    s.host.cameras = {door, gate};
    s.host.users.SetData({account});
    s.host.refusedLogins = {"127.0.0.1 camera:door"};
    const char* wrong = "530 Not logged in, user or password incorrect!";
    Expect(s, clock, {
               {"USER byfsyxj", "331 Password required for byfsyxj"},
               {"PASS Gatee", wrong},
               {"PASS door", wrong},  // refused: at once, not counted again
               {"PASS gate", "230 User successfully logged in."},
               {"USER door", "331 Password required for door"},
               {"PASS pw", "230 User successfully logged in."},
           });
    EXPECT_EQ(s.host.failedLogins, std::vector<std::string>{"Not logged in, user or password incorrect! 127.0.0.1 camera:Gatee"});
    EXPECT_EQ(std::count(s.host.peerLog.begin(), s.host.peerLog.end(),
                         "CFTPControlSocket: camera login of analog camera door from 127.0.0.1 refused (too many failed logins)"),
              1);
    // An account refused by its name refuses no camera login of that name.
    Session a;
    a.host.cameras = {door};
    a.host.refusedLogins = {"127.0.0.1 door", "127.0.0.1 byfsyxj"};
    Expect(a, clock, {{"USER byfsyxj", "331 Password required for byfsyxj"}, {"PASS door", "230 User successfully logged in."}});
}

TEST(FtpControl, CommandsAndTheirReplies) {
    ftptest::HomeTree t;
    Session s;
    s.LogIn(t.home, 1, 1, 1, 1);
    Expect(s, {
               {"TYPE I", "200 Type set to I"},
               {"SYST", "215 UNIX Type: L8"},
               {"NOOP", "200 OK"},
               {"CWD Cam1", "250 \"/cam1\" is current directory."},
               {"PWD", "257 \"/cam1\" is current directory."},
               {"CDUP", "250 \"/\" is current directory."},
               {"CWD ..", "550 \"..\": Permission denied."},
               {"CWD /../etc", "550 \"/../etc\": Permission denied."},
               {"CWD nowhere", "550 \"nowhere\": Directory not found."},
               {"CWD link_out", "550 \"link_out\": Permission denied."},
               {"CWD link_in", "250 \"/cam1\" is current directory."},
               {"CWD /", "250 \"/\" is current directory."},
               {"SIZE file.txt", "213 10"},
               {"SIZE FILE.TXT", "213 10"},
               {"SIZE Cam1", "550 File not found."},
               {"SIZE link_out/secret.txt", "550 Permission denied."},
               {"SIZE ../outside/secret.txt", "550 Permission denied."},
               {"RETR missing.txt", "550 File not found."},
               {"MKD Cam1", "550 Directory already exists."},
               {"MKD new/deeper", "250 Directory created successfully."},
               {"MKD ../x", "550 Can't create directory. Permission denied."},
               {"RMD Cam1", "550 Directory not empty."},
               {"RMD new/deeper", "250 Directory deleted successfully."},
               {"RMD gone", "550 Directory not found."},
               {"DELE Cam1/INNER.TXT", "250 File \"/cam1/inner.txt\" was deleted successfully."},
               {"DELE Cam1/inner.txt", "550 File not found."},
               {"DELE link_out/secret.txt", "550 Permission denied."},
               {"LIST -la", "550 \"-la\": Directory not found."},
               {"LIST ..", "550 \"..\": Permission denied."},
               {"NLST", "502 Command not implemented."},
               {"FEAT", "502 Command not implemented."},
               {"EPSV", "502 Command not implemented."},
               {"REST 0", "502 Command not implemented."},
               {"APPE x", "502 Command not implemented."},
               {"RNFR file.txt", "502 Command not implemented."},
               {"BYE", "221 Bye"},
           });
    EXPECT_TRUE(s.control.Closed());
    EXPECT_TRUE(s.connection.closed);
    EXPECT_TRUE(std::filesystem::is_directory(t.home + "/new"));
    EXPECT_TRUE(std::filesystem::exists(t.outside + "/secret.txt"));
    // The refusals that the log keeps.
    Session r;
    r.LogIn(t.home, 0, 1);
    Expect(r, {{"RETR file.txt", "550 Permission denied."}, {"DELE file.txt", "550 Permission denied."},
            {"MKD newer", "550 Can't create directory. Permission denied."}, {"STOR /nowhere/x.jpg", "550 Filename invalid."}});
}

TEST(FtpControl, RightsOfTheAccountGovernEachOperation) {
    ftptest::HomeTree t;
    struct Case {
        int download, upload, del, mkdir;
        const char* line;
        const char* reply;  // the reply's first bytes
    } cases[] = {
        {0, 0, 0, 0, "CWD Cam1", "550 \"Cam1\": Permission denied."},
        {0, 1, 0, 0, "CWD Cam1", "250"},
        {1, 0, 0, 0, "CWD Cam1", "250"},
        {0, 1, 0, 0, "SIZE file.txt", "550 Permission denied."},
        {1, 0, 0, 0, "STOR x.jpg", "550 Permission denied."},
        {1, 1, 0, 0, "DELE file.txt", "550 Permission denied."},
        {1, 1, 0, 0, "RMD Twin", "550 Permission denied."},
        {1, 1, 1, 0, "RMD twin", "550 Directory not empty."},
        {1, 1, 0, 0, "MKD made", "550 Can't create directory. Permission denied."},
        {1, 1, 0, 1, "MKD made", "250 Directory created successfully."},
    };
    for (const Case& c : cases) {
        Session s;
        s.LogIn(t.home, c.download, c.upload, c.del, c.mkdir);
        const std::string reply = s.Say(c.line);
        EXPECT_EQ(reply.substr(0, std::strlen(c.reply)), c.reply) << c.line << " -> " << reply;
    }
}

// Every name of the home itself is refused, even while the home is empty.
TEST(FtpControl, RemovingTheHomeItselfIsRefused) {
    ftptest::HomeTree t;
    const std::string home = t.root + "/bare";
    std::filesystem::create_directory(home);
    const Step cases[] = {
        {"RMD .", "550 Permission denied."},     {"RMD ...", "550 Permission denied."},
        {"RMD ./", "550 Permission denied."},    {"RMD /./.", "550 Permission denied."},
        {"RMD \\.", "550 Permission denied."},  {"RMD /", "550 Directory not found."},  // no argument left
        {"RMD //", "550 Directory not found."},
    };
    for (const Step& step : cases) {
        Session s;
        s.LogIn(home, 1, 1, 1, 1);
        EXPECT_EQ(s.Say(step.line), step.replies) << step.line;
        ASSERT_TRUE(std::filesystem::is_directory(home)) << step.line;
    }
    // Nor through a folder below it, or a link to it; the folder below still goes.
    std::filesystem::create_directory(home + "/sub");
    std::filesystem::create_directory_symlink(home, home + "/sub/self");
    Session s;
    s.LogIn(home, 1, 1, 1, 1);
    Expect(s, {{"CWD sub", "250 \"/sub\" is current directory."},
               {"RMD ..", "550 Permission denied."},
               {"RMD self", "550 Permission denied."},
               {"DELE self", "550 File not found."}});
    std::filesystem::remove(home + "/sub/self");
    Expect(s, {{"RMD .", "250 Directory deleted successfully."}});
    EXPECT_TRUE(std::filesystem::is_directory(home));
    EXPECT_FALSE(std::filesystem::exists(home + "/sub"));
}

// RMD and DELE act on the name given: a link is never followed to remove its target.
// RMD refuses a link (it is no directory), whatever it points to; DELE removes a link
// to a file and leaves the file.
TEST(FtpControl, RmdAndDeleOfALinkNeverRemoveItsTarget) {
    ftptest::HomeTree t;
    namespace fs = std::filesystem;
    fs::create_directory(t.home + "/Empty");
    fs::create_directory_symlink(t.home + "/Empty", t.home + "/link_empty");
    fs::create_symlink(t.home + "/file.txt", t.home + "/link_file");
    fs::create_directory(t.home + "/Cam1/sub");
    fs::create_directory_symlink(t.home + "/Cam1/sub", t.home + "/Cam1/sub_link");
    struct Case {
        const char* line;
        const char* reply;
        const char* gone;  // below home, nullptr: nothing
    } cases[] = {
        {"RMD link_empty", "550 Directory not found.", nullptr},
        {"RMD LINK_EMPTY/", "550 Directory not found.", nullptr},
        {"RMD link_in", "550 Directory not found.", nullptr},
        {"RMD cam1/sub_link", "550 Directory not found.", nullptr},
        {"RMD link_file", "550 Directory not found.", nullptr},
        {"DELE link_empty", "550 File not found.", nullptr},
        {"DELE link_file", "250 File \"/link_file\" was deleted successfully.", "link_file"},
        {"RMD link_in/sub", "250 Directory deleted successfully.", "Cam1/sub"},  // a real folder, reached through a link
        {"RMD empty", "250 Directory deleted successfully.", "Empty"},
    };
    const std::vector<std::string> kept = {"Empty", "link_empty", "file.txt", "link_file", "Cam1", "link_in",
                                           "Cam1/inner.txt", "Cam1/sub", "Cam1/sub_link"};
    std::vector<std::string> gone;
    Session s;
    s.LogIn(t.home, 1, 1, 1, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(s.Say(c.line), c.reply) << c.line;
        if (c.gone) gone.push_back(c.gone);
        for (const std::string& name : kept) {
            const bool present = fs::symlink_status(t.home + "/" + name).type() != fs::file_type::not_found;
            EXPECT_EQ(present, std::find(gone.begin(), gone.end(), name) == gone.end()) << c.line << ": " << name;
        }
    }
    EXPECT_EQ(testenv::ReadFile(t.home + "/file.txt"), "0123456789");
}

// A FIFO or a socket in the home is no file to send, size or delete: opening a FIFO
// would wait for a writer. Should one take a file's place after the check, the
// download opens it without waiting and ends.
TEST(FtpControl, SpecialFilesAreRefusedAndNeverOpenedToWait) {
    ftptest::HomeTree t;
    const std::string fifo = t.home + "/pipe", socketFile = t.home + "/sock";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketFile.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // On a build that still opens the FIFO, a writer comes after 3 s so that the test ends.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(10ms);
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    Session s;
    s.LogIn(t.home, 1, 1, 1, 1);
    const auto begin = std::chrono::steady_clock::now();
    Expect(s, {
               {"RETR pipe", "550 File not found."},
               {"SIZE pipe", "550 File not found."},
               {"DELE pipe", "550 File not found."},
               {"RETR sock", "550 File not found."},
               {"SIZE sock", "550 File not found."},
               {"DELE sock", "550 File not found."},
               {"RETR file.txt", "150 Opening BINARY mode data connection for file transfer."},
           });
    CFTPDataSocketA data(s.control);
    const std::size_t before = s.connection.sent.size();
    data.RetrieveFile(fifo);
    EXPECT_EQ(s.Replies(before), "426 Connection closed; transfer aborted.");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    done = true;
    writer.join();
    ::close(listener);
    EXPECT_TRUE(std::filesystem::exists(fifo));
    EXPECT_TRUE(std::filesystem::exists(socketFile));
}

TEST(FtpControl, PortGoesOnlyToTheClientAndPasvNamesTheControlAddress) {
    ftptest::HomeTree t;
    Session s;
    s.LogIn(t.home);
    Expect(s, {
               {"PORT 127,0,0,2,4,1", "501 Illegal PORT command."},  // another host
               {"PORT 127,0,0,1,0,0", "501 Illegal PORT command."},  // port 0
               {"PORT 127,0,0,1,0,21", "501 Illegal PORT command."},  // privileged ports
               {"PORT 127,0,0,1,3,255", "501 Illegal PORT command."},
               {"PORT 127,0,0,1,4,0", "200 Port command successful."},  // 1024
               {"PORT 127,0,0,1,256,1", "501 Illegal PORT command."},
               {"PORT 127,0,0,1,4", "501 Illegal PORT command."},
               {"PORT 127,0,0,1,4,x", "501 Illegal PORT command."},
               {"PORT 127,0,0,1,-1,4", "501 Illegal PORT command."},
               {"PORT 127,0,0,1,4,1", "200 Port command successful."},
               {"PASV", "227 Entering Passive Mode (127,0,0,1,19,137)."},
           });
    s.connection.dataSockets = false;
    EXPECT_EQ(s.Say("PASV"), "421 Failed to create socket.");
    EXPECT_EQ(s.host.peerLog.back(), "CFTPControlSocket: PASV from 127.0.0.1 cannot listen (Too many open files)");
    EXPECT_EQ(s.Say("RETR file.txt"), "150 Opening BINARY mode data connection for file transfer.|"
                                      "421 Failed to create data connection socket.");
    EXPECT_EQ(s.connection.connects, (std::vector<std::string>{"127.0.0.1:1025"}));
    // Before PORT the data go to the client's own control port, as USER set them.
    Session fresh;
    fresh.LogIn(t.home);
    fresh.Say("LIST");
    EXPECT_EQ(fresh.connection.connects, (std::vector<std::string>{"127.0.0.1:40000"}));
}

TEST(FtpControl, TransfersWaitForTheirDataConnectionAndKeepTheLinesMeanwhile) {
    ftptest::HomeTree t;
    FakeClock clock;
    Session s;
    s.LogIn(t.home);
    s.connection.connectAtOnce = false;
    EXPECT_EQ(s.Say("PORT 127,0,0,1,4,1"), "200 Port command successful.");
    // RETR waits for the connect; NOOP and QUIT wait in the pending list.
    EXPECT_EQ(s.Feed("RETR file.txt\r\nNOOP\r\nQUIT\r\n"), "150 Opening BINARY mode data connection for file transfer.");
    EXPECT_TRUE(s.control.Waiting());
    EXPECT_EQ(s.control.PendingLines(), 2u);
    const std::size_t before = s.connection.sent.size();
    s.connection.lastData->connected = true;
    s.control.Tick();
    EXPECT_EQ(s.connection.transfers.back(), "RETR " + std::filesystem::canonical(t.home + "/file.txt").string());
    EXPECT_EQ(s.control.GetState(), CFTPControlSocket::kSending);
    EXPECT_EQ(s.Replies(before), "200 OK|221 Bye");
    EXPECT_TRUE(s.control.Closed());

    // A client that never connects: 421 after the time-out, the state back to idle.
    Session late;
    late.LogIn(t.home);
    late.Say("PASV");
    EXPECT_EQ(late.Feed("STOR x.jpg\r\nPWD\r\n"), "150 Opening BINARY mode data connection for file transfer.");
    clock.Advance(9999ms);
    late.control.Tick();
    EXPECT_TRUE(late.control.Waiting());
    clock.Advance(2ms);
    const std::size_t mark = late.connection.sent.size();
    late.control.Tick();
    EXPECT_EQ(late.Replies(mark), "421 Failed to create data connection socket.|257 \"/\" is current directory.");
    EXPECT_EQ(late.control.GetState(), CFTPControlSocket::kIdle);
    EXPECT_EQ(late.control.PassiveData(), nullptr);
}

TEST(FtpControl, TransferEndsAndAborReturnToIdle) {
    ftptest::HomeTree t;
    Session s;
    s.LogIn(t.home);
    s.Say("PASV");
    s.connection.lastData->connected = true;
    EXPECT_EQ(s.Say("STOR Cam1/y.jpg"), "150 Opening BINARY mode data connection for file transfer.");
    EXPECT_EQ(s.connection.transfers.back(), "STOR cam1");  // the account that logged in
    EXPECT_EQ(s.control.GetState(), CFTPControlSocket::kReceiving);
    // A second transfer while the passive connection is busy is refused, the first goes on.
    EXPECT_EQ(s.Say("RETR file.txt"), "150 Opening BINARY mode data connection for file transfer.|425 Can't open data connection.");
    EXPECT_EQ(s.Say("ABOR"), "426 Data connection closed.|226 ABOR command successful.");
    EXPECT_EQ(s.control.GetState(), CFTPControlSocket::kIdle);
    EXPECT_EQ(s.control.PassiveData(), nullptr);
    EXPECT_EQ(s.Say("ABOR"), "226 ABOR command successful.");

    // The data connection's end: its reply, idle, and the connection gone.
    s.Say("PASV");
    s.connection.lastData->connected = true;
    s.Say("LIST");
    EXPECT_EQ(s.control.GetState(), CFTPControlSocket::kListing);
    EXPECT_NE(s.connection.transfers.back().find("file.txt\r\n"), std::string::npos);
    s.control.FinishTransfer("226 Transfer complete");
    s.control.Tick();
    EXPECT_EQ(s.control.GetState(), CFTPControlSocket::kIdle);
    EXPECT_EQ(s.control.PassiveData(), nullptr);
    // A USER during a transfer is not undone by the transfer's end.
    s.Say("PASV");
    s.connection.lastData->connected = true;
    s.Say("STOR x.jpg");
    s.Say("USER other");
    s.control.FinishTransfer("226 Transfer complete");
    EXPECT_EQ(s.control.GetState(), CFTPControlSocket::kNotLoggedIn);
    EXPECT_EQ(s.Say("PWD"), "530 Please login with USER and PASS.");
}

TEST(FtpControl, EmptyDirectoryListsWithoutData) {
    ftptest::HomeTree t;
    std::filesystem::create_directory(t.home + "/empty");
    Session s;
    s.LogIn(t.home);
    s.Say("PASV");
    s.connection.lastData->connected = true;
    EXPECT_EQ(s.Say("LIST empty"), "150 Opening ASCII mode data connection for directory list.|226 Transfer complete.");
    EXPECT_EQ(s.control.PassiveData(), nullptr);
    EXPECT_TRUE(s.connection.transfers.empty());
}

TEST(FtpControl, LinesAreSplitAtCrLfOnly) {
    ftptest::HomeTree t;
    Session s;
    s.LogIn(t.home);
    EXPECT_EQ(s.Feed("NO"), "");
    EXPECT_EQ(s.Feed("OP\r"), "");
    EXPECT_EQ(s.Feed("\nNOOP\r\nSYST\r\n"), "200 OK|200 OK|215 UNIX Type: L8");   // one in three pieces, two in one
    EXPECT_EQ(s.Feed("NOOP\nSYST\r\n"), "502 Command not implemented.");         // a lone LF ends nothing
    EXPECT_EQ(s.Feed("\r\n\r\nNOOP\r\n"), "200 OK");                              // empty lines are dropped
    EXPECT_EQ(s.Feed(std::string("NOOP\0junk\r\n", 12)), "200 OK");               // a NUL ends the line's text
    EXPECT_EQ(s.Feed(std::string("\0\r\nSYST\r\n", 9)), "215 UNIX Type: L8");
}

TEST(FtpControl, OverlongLineEndsTheSession) {
    FtpServerOptions options;
    options.maxLine = 64;
    Session s(options);
    EXPECT_EQ(s.Feed(std::string(64, 'A') + "\r"), "");  // at the limit, its LF still to come
    EXPECT_EQ(s.Feed("\n"), "530 Please login with USER and PASS.");
    EXPECT_EQ(s.Feed(std::string(60, 'B')), "");
    EXPECT_EQ(s.Feed(std::string(5, 'B')), "500 Command line too long.");
    EXPECT_TRUE(s.control.Closed());
    EXPECT_TRUE(s.connection.closed);
}

TEST(FtpControl, FailedReplyClosesTheConnection) {
    Session s;
    s.connection.failSends = true;
    s.Say("USER a");
    EXPECT_TRUE(s.control.Closed());
    EXPECT_EQ(s.host.trace.back(), "[7] Could not send reply, disconnected.");
    EXPECT_EQ(s.Say("USER b"), "");
}

TEST(FtpControl, ListingLinesShowTheTimeUpTo356DaysAndTheYearAfter) {
    ftptest::HomeTree t;
    FakeClock clock(LocalTime::Make(2026, 1, 15, 10, 20, 30));  // both dates in one season
    std::filesystem::create_directory(t.home + "/dated");
    const std::time_t now = Clock::Current().EpochNow();
    struct Case {
        const char* name;
        std::time_t written;
        const char* line;
    } cases[] = {
        {"d356.txt", now - 356 * 86400, "-rwx------ 1 user group              3 Jan 24 10:20 d356.txt\r\n"},
        {"d357.txt", now - 357 * 86400, "-rwx------ 1 user group              3 Jan 23 2025 d357.txt\r\n"},
    };
    for (const Case& c : cases) {
        const std::string path = t.home + "/dated/" + c.name;
        testenv::WriteFile(path, "abc");
        const timespec times[2] = {{c.written, 0}, {c.written, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    Session s;
    s.LogIn(t.home);
    for (const Case& c : cases) {
        s.Say("PASV");
        s.connection.lastData->connected = true;
        s.Say(std::string("LIST dated/") + c.name);
        EXPECT_EQ(s.connection.transfers.back(), std::string("LIST ") + c.line);
        s.control.FinishTransfer("226 Transfer complete");
        s.control.Tick();
    }
    s.Say("PASV");
    s.connection.lastData->connected = true;
    s.Say("LIST dated/*");
    const std::string listing = s.connection.transfers.back();
    EXPECT_NE(listing.find(cases[0].line), std::string::npos) << listing;
    EXPECT_NE(listing.find(cases[1].line), std::string::npos) << listing;
    EXPECT_EQ(listing.size(), 5 + std::strlen(cases[0].line) + std::strlen(cases[1].line));
}
