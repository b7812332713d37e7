/*
 * Exercises CHttp against a FakeCamera on loopback: the request text it builds and sends, the
 * Base64 used for Basic credentials, the hour-range check under a FakeClock, one-shot commands and
 * their retries, and snapshot fetching. Each test builds its own CHttp with kShort, so a silent
 * camera costs only a fraction of a second. CountLogLines counts over the whole process, so tests
 * that expect a line read the count first and compare afterwards. HttpTest installs a queued
 * notice sink for each test and removes it afterwards, so message boxes raised by SendCommand can
 * be read back instead of shown.
 */
#include "video/network/Http.h"

#include "app/UserNotices.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"
#include "video/JpegCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace std::chrono_literals;

namespace {

const IPv4Address kLoopback{127, 0, 0, 1};
// A 100 ms receive time-out and a 20 ms pause between attempts, matching how the stream tests use
// the two values.
const HttpTimeouts kShort{100ms, 20ms};

std::string Node(std::uint16_t port) { return StrFormat("[node=127.0.0.1:%d]", port); }

// The notice sink is installed before and removed after each test, so notices from one test never
// reach another's queue.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { InstallUserNotices(&notices); }
    void TearDown() override { InstallUserNotices(nullptr); }
    QueuedUserNotices notices;
};

}  // namespace

// Each output is four characters per started group of three input bytes, padded with '='.
TEST(Base64Encode, MatchesTheRfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [in, out] : vectors) EXPECT_EQ(CHttp::Base64Encode(in, std::strlen(in)), out) << in;
    // Bytes above 0x7F and an embedded zero byte must be encoded like any other byte, not
    // sign-extended or taken as the end of the input.
    const std::uint8_t high[] = {0xFF, 0xFE, 0x00};
    EXPECT_EQ(CHttp::Base64Encode(high, 3), "//4A");
}

TEST(Base64Encode, BreaksTheLineAfterEvery300Characters) {
    // 226 bytes are 75 full groups (300 characters), a CR LF, then the leftover byte as a padded
    // group of four: 306 in all.
    const std::string in(226, 'a');
    const std::string out = CHttp::Base64Encode(in.data(), in.size());
    ASSERT_EQ(out.size(), 300u + 2 + 4);
    EXPECT_EQ(out.substr(300, 2), "\r\n");
    EXPECT_EQ(out.substr(302), "YQ==");
    // 222 bytes make only 296 characters, so no break appears.
    EXPECT_EQ(CHttp::Base64Encode(in.data(), 222).find('\r'), std::string::npos);  // 74 groups
}

// The cases show the rules: from greater than to wraps past midnight (22..6 holds 23:30 and 5:59
// but not 12:00), the to hour counts through its minute 59 (6:59 in, 7:00 out), from equal to to
// covers just that hour, and 0..23 covers the whole day.
TEST(IsHourInRange, TableWithTheTimeGiven) {
    struct Case {
        int from, to, hour, minute, expected;
    };
    const Case cases[] = {
        {22, 6, 23, 30, 1}, {22, 6, 5, 59, 1}, {22, 6, 12, 0, 0}, {22, 6, 22, 0, 1}, {22, 6, 6, 59, 1}, {22, 6, 7, 0, 0},
        {8, 8, 8, 0, 1},    {8, 8, 8, 59, 1},  {8, 8, 7, 59, 0},  {8, 8, 9, 0, 0},   {0, 23, 0, 0, 1},  {0, 23, 23, 59, 1},
        {9, 17, 17, 59, 1}, {9, 17, 18, 0, 0}, {9, 17, 8, 59, 0},
    };
    FakeClock clock;
    for (const Case& c : cases) {
        clock.SetLocal(2026, 3, 9, c.hour, c.minute, 0);
        EXPECT_EQ(CHttp::IsHourInRange(c.from, c.to), c.expected) << c.from << ".." << c.to << " at " << c.hour << ":" << c.minute;
    }
}

// Each case is checked twice: against BuildRequest's text, and against the bytes the camera
// actually receives from SendCommand. A leading slash is added when the path lacks one, and an
// empty path becomes "/". An Authorization line appears as soon as either the user or the password
// is non-empty.
TEST_F(HttpTest, SendsTheExactRequestBytes) {
    struct Case {
        std::string user, password, path, expected;
    };
    const std::string head = "USER-AGENT: DRAVELIN\r\nHOST: 127.0.0.1\r\nCache-Control: no-cache\r\n";
    const Case cases[] = {
        {"", "", "axis-cgi/com/ptz.cgi?move=up", "GET /axis-cgi/com/ptz.cgi?move=up HTTP/1.0\r\n" + head + "\r\n"},
        {"", "", "/api/wbsetzoom.cgi?type=Set&Zoom=Tele", "GET /api/wbsetzoom.cgi?type=Set&Zoom=Tele HTTP/1.0\r\n" + head + "\r\n"},
        {"", "", "", "GET / HTTP/1.0\r\n" + head + "\r\n"},
        {"user", "", "a", "GET /a HTTP/1.0\r\n" + head + "Authorization: Basic dXNlcjo=\r\n\r\n"},
        {"", "pw", "a", "GET /a HTTP/1.0\r\n" + head + "Authorization: Basic OnB3\r\n\r\n"},
        {"admin", "secret", "a", "GET /a HTTP/1.0\r\n" + head + "Authorization: Basic YWRtaW46c2VjcmV0\r\n\r\n"},
        {Mb("カメラ"), "pw", "a", "GET /a HTTP/1.0\r\n" + head + "Authorization: Basic g0qDgYOJOnB3\r\n\r\n"},
    };
    FakeCamera camera({"--behaviour", "command"});
    int n = 0;
    for (const Case& c : cases) {
        // The last case passes a user converted by Mb, so the header carries the converted bytes
        // rather than the source text.
        SCOPED_TRACE(c.path + " " + c.user);
        EXPECT_EQ(CHttp::BuildRequest(kLoopback, camera.Port(), c.user, c.password, c.path), c.expected);
        CHttp http(kShort);
        EXPECT_EQ(http.SendCommand(kLoopback, camera.Port(), c.user, c.password, c.path), 0);
        // The camera records one request per connection, so the n-th case waits for n requests and
        // compares the newest.
        ASSERT_TRUE(camera.WaitRequests(++n));
        EXPECT_EQ(camera.Requests().back(), c.expected);
    }
    EXPECT_TRUE(notices.TakeMessages().empty());
}

// Four bad strings in each of three fields give twelve combinations; each is refused both by
// BuildRequest and by SendCommand.
TEST_F(HttpTest, RefusesLineBreaksAndNulInFieldsBeforeAnythingIsSent) {
    FakeCamera camera({"--behaviour", "command"});
    const std::string bad[] = {"a\r\nX-Injected: 1", "a\nb", "a\rb", std::string("a\0b", 3)};
    int refused = 0;
    for (const std::string& b : bad) {
        for (int field = 0; field < 3; ++field) {
            CHttp http(kShort);
            const std::string user = field == 0 ? b : "u", password = field == 1 ? b : "p", path = field == 2 ? b : "x";
            EXPECT_FALSE(CHttp::BuildRequest(kLoopback, camera.Port(), user, password, path));
            EXPECT_EQ(http.SendCommand(kLoopback, camera.Port(), user, password, path), 1);
            // Both calls write the refusal line, so each combination adds two lines but only one
            // notice, the one from SendCommand.
            refused += 2;
        }
    }
    EXPECT_EQ(CountLogLines("CHttp: Request Error (CR, LF or NUL in path or credentials) " + Node(camera.Port())), refused);
    EXPECT_EQ(notices.TakeMessages().size(), 12u);
    // The wait gives a stray connection time to be counted; none may arrive, because the refusal
    // comes before connecting.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(camera.Connections(), 0);
}

TEST(HttpRequest, RefusesATextLongerThanTheRequestBuffer) {
    const std::string fixed = "GET / HTTP/1.0\r\nUSER-AGENT: DRAVELIN\r\nHOST: 127.0.0.1\r\nCache-Control: no-cache\r\n\r\n";
    // The slash BuildRequest puts before the path takes the place of the '/' in fixed, so this
    // request is exactly kRequestBuffer - 1 bytes; one more byte is refused.
    const std::string fits(CHttp::kRequestBuffer - 1 - fixed.size(), 'p');
    EXPECT_TRUE(CHttp::BuildRequest(kLoopback, 80, "", "", fits));
    EXPECT_FALSE(CHttp::BuildRequest(kLoopback, 80, "", "", fits + "p"));
    EXPECT_EQ(CountLogLines("CHttp: Request Error (request too long) [node=127.0.0.1:80]"), 1);
}

// A refused connection makes SendCommand return 1, post exactly one error notice and log the
// connect error once.
TEST_F(HttpTest, SendCommandPostsItsMessageBoxWhenTheCameraCannotBeReached) {
    FakeCamera camera({"--behaviour", "refuse"});
    CHttp http(kShort);
    EXPECT_EQ(http.SendCommand(kLoopback, camera.Port(), "", "", "x"), 1);
    auto messages = notices.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Mb("接続に失敗しました。\nOpenRequest error"));
    EXPECT_EQ(messages[0].icon, NoticeIcon::Error);
    EXPECT_EQ(CountLogLines("CHttp: Connect Error (connect) = 111 " + Node(camera.Port())), 1);
}

TEST_F(HttpTest, SendCommandReadsALongReplyToItsEnd) {
    // A reply of several blocks, all there at once: the command reads every block before
    // it closes (closing with bytes unread would reset the camera's connection).
    FakeCamera camera({"--behaviour", "long-reply", "--part-size", "20000"});
    CHttp http(kShort);
    EXPECT_EQ(http.SendCommand(kLoopback, camera.Port(), "", "", "x"), 0);
    ASSERT_TRUE(camera.WaitEnds(1));
    EXPECT_EQ(camera.Ends(), std::vector<std::string>{"read-all"});

    // A stream never ends by itself: the command returns once a receive runs short.
    FakeCamera stream({"--behaviour", "stream", "--max-frames", "3"});
    EXPECT_EQ(http.SendCommand(kLoopback, stream.Port(), "", "", "x"), 0);
}

// retries, the expected return value (0 for an answer, 1 for a failure) and the connections the
// camera should see; there are retries + 1 attempts. Two silent replies before a command answer
// are passed with 2 retries (0, three connections) but not with 1 (1, two connections); -1 retries
// makes no attempt at all.
TEST(SendCommandRetry, CountsAnswersAndAttempts) {
    struct Case {
        std::vector<std::string> args;
        int retries, expected, connections;
    };
    const Case cases[] = {
        {{"--behaviour", "silent"}, 2, 1, 3},         // each attempt waits out its receive
        {{"--behaviour", "hang-up"}, 2, 0, 1},        // a closed connection is an answer
        {{"--behaviour", "command"}, 2, 0, 1},
        {{"--behaviour", "error", "--status", "HTTP/1.0 503 Service Unavailable"}, 0, 0, 1},
        {{"--behaviour", "command", "--script", "silent,silent"}, 2, 0, 3},
        {{"--behaviour", "command", "--script", "silent,silent"}, 1, 1, 2},
        {{"--behaviour", "command"}, -1, 1, 0},       // fewer than one attempt
        {{"--behaviour", "command"}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // args.back() is the behaviour or script value, which tells the cases apart.
        SCOPED_TRACE(c.args.back() + " retries " + std::to_string(c.retries));
        FakeCamera camera(c.args);
        CHttp http(kShort);
        EXPECT_EQ(http.SendCommandRetry(kLoopback, camera.Port(), c.retries, 3, "", "", "nphMotionJpeg"), c.expected);
        if (c.connections > 0) {
            EXPECT_TRUE(camera.WaitConnections(c.connections));
        }
        // Lets a late extra connection arrive before the exact count is checked.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(camera.Connections(), c.connections);
    }
}

// Three retries make four attempts, and each one writes its own connect-error line.
TEST(SendCommandRetry, ARefusingCameraIsTriedRetriesPlusOneTimes) {
    FakeCamera camera({"--behaviour", "refuse"});
    CHttp http(kShort);
    EXPECT_EQ(http.SendCommandRetry(kLoopback, camera.Port(), 3, 3, "", "", "x"), 1);
    EXPECT_EQ(CountLogLines("CHttp: Connect Error (connect) = 111 " + Node(camera.Port())), 4);
}

// Every status and chunk combination must return the picture's length, fill the vector to that
// length, decode as 320x240 and request the snapshot path.
TEST(GetSnapshot, ReturnsTheCamerasPicture) {
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP/1.0 200 OK", "0"}, {"HTTP/1.0 200 OK", "1"}, {"HTTP/1.1 200 OK", "0"}};
    for (const auto& [status, chunk] : cases) {
        SCOPED_TRACE(std::string(status) + " chunk " + chunk);
        FakeCamera camera({"--chunk", chunk, "--status", status});
        CHttp http(kShort);
        std::vector<std::uint8_t> picture;
        const int length = http.GetSnapshot(kLoopback, camera.Port(), "", "", picture);
        ASSERT_GT(length, 0);
        EXPECT_EQ(static_cast<std::size_t>(length), picture.size());
        int w = 0, h = 0;
        EXPECT_TRUE(jpegcheck::Decodes(picture.data(), picture.size(), &w, &h));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        ASSERT_TRUE(camera.WaitRequests(1));
        EXPECT_TRUE(camera.Requests()[0].starts_with("GET /SnapshotJPEG?Resolution=320x240&Quality=Motion HTTP/1.0\r\n"));
    }
}

// The camera is given the user in source text while the client passes the Mb-converted bytes.
TEST(GetSnapshot, SendsCp932CredentialsTheCameraAccepts) {
    FakeCamera camera({"--user", "カメラ", "--password", "pw"});
    CHttp http(kShort);
    std::vector<std::uint8_t> picture;
    EXPECT_GT(http.GetSnapshot(kLoopback, camera.Port(), Mb("カメラ"), "pw", picture), 0);
    // The vector filled by the first call is empty after the refused one.
    EXPECT_EQ(http.GetSnapshot(kLoopback, camera.Port(), Mb("カメラ"), "wrong", picture), 0);  // HTTP/1.0 401
    EXPECT_TRUE(picture.empty());
}

// A first part of exactly 102400 bytes, the parser's limit, comes back whole.
TEST(GetSnapshot, TakesTheFirstFrameOfAStreamUpToTheLimit) {
    FakeCamera camera({"--behaviour", "oversize", "--part-size", "102400"});
    CHttp http(kShort);
    std::vector<std::uint8_t> picture;
    EXPECT_EQ(http.GetSnapshot(kLoopback, camera.Port(), "", "", picture), 102400);
    EXPECT_TRUE(jpegcheck::Decodes(picture.data(), picture.size()));
}

// An empty logLine means the case expects no line; every case must return 0.
TEST(GetSnapshot, FailsCleanlyOnBadReplies) {
    struct Case {
        std::vector<std::string> args;
        std::string logLine;  // empty: no line expected
    };
    const std::string size = "CHttp: MotionJpeg data size error";
    const std::string header = Mb("CHttp: Header size error HTTP Headerサイズが不正です。");
    const Case cases[] = {
        {{"--behaviour", "oversize"}, size},
        {{"--behaviour", "huge-length"}, size},
        {{"--behaviour", "header-flood"}, header},
        // A picture follows the refused status line, so only the status test can refuse it.
        {{"--behaviour", "snapshot", "--status", "HTTP/1.0 404 Not Found"}, ""},
        {{"--behaviour", "snapshot", "--status", "HTTP/1.1 404 Not Found"}, ""},
        {{"--behaviour", "command"}, "CHttp: HttpRecv error = 0 "},  // no picture before the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        FakeCamera camera(c.args);
        // The count is read before the call, since earlier tests may have logged the same line.
        const int before = c.logLine.empty() ? 0 : CountLogLines(c.logLine);
        CHttp http(kShort);
        std::vector<std::uint8_t> picture;
        EXPECT_EQ(http.GetSnapshot(kLoopback, camera.Port(), "", "", picture), 0);
        if (!c.logLine.empty()) {
            EXPECT_EQ(CountLogLines(c.logLine), before + 1);
        }
    }
}
