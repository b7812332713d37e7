// The event-action executor: which actions run for each event, the hand-over to its
// thread, the mail limits, the mail pictures, the external program and the sound, and
// the lines of the mail pass.

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/Share.h"
#include "events/EventActData.h"
#include "events/EventAction.h"
#include "platform/ProgramDir.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "support/EventDoubles.h"
#include "support/LoopbackListener.h"
#include "support/ScriptedMailPeer.h"
#include "support/TestEnvironment.h"
#include "video/picture/BitmapImage.h"
#include "video/screens/Div.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Passed as a picture only to be written to a file and compared; it is never decoded.
const std::string kJpeg = "\xFF\xD8 motion frame \xFF\xD9";

// An enabled event of the given kind that shows "event <camera>" and writes it to the log; %DSC
// becomes the camera name.
CEventData Setting(int kind) {
    CEventData e;
    e.kind = kind;
    e.enabled = 1;
    e.showOnScreen = 1;
    e.writeLog = 1;
    e.message = "event %DSC";
    return e;
}

std::vector<std::string> Texts(const std::vector<EventRow>& rows) {
    std::vector<std::string> out;
    for (const EventRow& row : rows) out.push_back(row.text);
    return out;
}

}  // namespace

// Every test empties the test home except its log folder, so checks on the log count lines
// relative to what was there before, or use camera names no other test writes.
class EventActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& entry : fs::directory_iterator(testenv::Home()))
            if (entry.path().filename() != "log") fs::remove_all(entry.path());
        // Motion pictures for mail are written to this folder.
        fs::create_directories(ProgramDir::FsJoin("temp"));
        g_Settings.Clear();
        // Each change to g_Settings here and in the tests is followed by PublishSettings before
        // the executor reads it.
        PublishSettings();
        theEventActData.Create();
    }

    void TearDown() override {
        // The executor is destroyed before the event data it reads.
        m_action.reset();
        theEventActData.Destroy();
        g_Settings.Clear();
        PublishSettings();
    }

    void SetEvents(const std::vector<CEventData>& events) { theEventActData->SetData(events); }

    CEventAction& Action() {
        if (!m_action) m_action = std::make_unique<CEventAction>();
        return *m_action;
    }

    // Returns Execute's result: 0 when the event was taken, 1 when it was not, for a disabled or
    // unknown kind, a full queue or a stopped executor. An empty picture is passed as a null
    // pointer with size 0.
    int Raise(int kind, const std::string& name, int notify = 1, int type = 0, const std::string& picture = {}) {
        return Action().Execute(kind, notify, type, name, "192.0.2.1", "VB-C10",
                                picture.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(picture.data()),
                                static_cast<int>(picture.size()));
    }

    // Waits up to 10 seconds for the executor's thread to finish every event handed to it.
    void Drain() { ASSERT_TRUE(Action().WaitIdle(10s)); }

    // A mail server on loopback in the settings, and events of the kind that queue a mail.
    void UseMailEvent(int kind, bool attachPicture = false) {
        g_Settings.SMTPSVR = "127.0.0.1";
        g_Settings.MAILFROM = "station@example.test";
        g_Settings.MAILTO1 = "ops@example.test";
        PublishSettings();
        CEventData e = Setting(kind);
        e.writeLog = 0;
        e.mailText = "mail";
        e.attachPicture = attachPicture ? 1 : 0;
        SetEvents({e});
    }

    // Moving this clock drives the picture-name stamps, the mail time limit, the failure counts
    // and the five-day limit.
    FakeClock m_clock{LocalTime::Make(2026, 3, 15, 10, 0, 0)};
    EventDoubles m_doubles;
    std::unique_ptr<CEventAction> m_action;
};

TEST_F(EventActionTest, ActionsFollowTheScopeAndTheCamerasFlag) {
    // Scope 0 runs the actions for every event; scope 1 runs them only when the cameras flag is 1.
    // A closed window only removes the rows.
    const struct {
        int scope, notify;
        bool windowOpen, actions;
    } cases[] = {
        {0, 0, true, true},
        {1, 0, true, false},
        {1, 1, true, true},
        {0, 1, false, true},
    };
    int n = 0;
    for (int kind = 0; kind < 5; ++kind) {
        for (const auto& c : cases) {
            SCOPED_TRACE(n);
            // A fresh set for each case, so its rows, popups and sounds start empty.
            EventDoubles doubles;
            doubles.window->SetOpen(c.windowOpen);
            CEventData e = Setting(kind);
            e.scope = c.scope;
            e.popupText = "popup %DSC";
            e.programLine = "/bin/true %DSC";
            e.mailText = "mail %DSC %IP";
            e.beep = 1;
            SetEvents({e});
            const std::string name = "cam" + std::to_string(n++);
            ASSERT_EQ(Raise(kind, name, c.notify), 0);
            Drain();

            std::vector<std::string> rows;
            if (c.windowOpen) rows.push_back("event " + name);
            if (c.windowOpen && c.actions) {
                rows.push_back(Mb("外部アプリ起動: /bin/true ") + name);
                rows.push_back(Mb("音声再生: Beep"));
            }
            const std::vector<EventRow> shown = doubles.window->Rows();
            EXPECT_EQ(Texts(shown), rows);
            // The event's own row carries its kind; the rows of the actions carry -1.
            for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].kind, i == 0 ? kind : -1);
            // The log line is written in every case, even when the window is closed.
            EXPECT_EQ(CountEventLog("event " + name), 1);
            EXPECT_EQ(doubles.popups->Texts(),
                      c.actions ? std::vector<std::string>{"popup " + name} : std::vector<std::string>{});
            const std::vector<CMailData> queue = Action().MailQueue();
            // %DSC and %IP are replaced in the mail body too.
            EXPECT_EQ(!queue.empty() && queue.back().body == "mail " + name + " 192.0.2.1", c.actions);
            EXPECT_EQ(doubles.sound->Requests().size(), c.actions ? 1u : 0u);
        }
    }
}

TEST_F(EventActionTest, DisabledAndMissingEventsRunNothing) {
    std::vector<CEventData> builtins;
    theEventActData->GetData(builtins);
    // The built-in settings from Create leave motion disabled, and kind 7 has no setting at all.
    EXPECT_EQ(Raise(2, "cam"), 1);  // motion is off in the built-in settings
    EXPECT_EQ(Raise(7, "cam"), 1);
    EXPECT_EQ(Raise(0, "cam"), 0);
    Drain();
    // Kind 0 in the built-in settings shows its message and beeps.
    EXPECT_EQ(Texts(m_doubles.window->Rows()),
              (std::vector<std::string>{Mb("カメラ(cam)の接続が復帰しました。"), Mb("音声再生: Beep")}));
    EXPECT_EQ(CountEventLog(Mb("カメラ(cam)")), 1);
    EXPECT_EQ(m_doubles.sound->Requests().size(), 1u);
}

TEST_F(EventActionTest, EventsRunInOrderAndOnlyAFullQueueDropsOne) {
    CEventData e = Setting(2);
    e.popupText = "p";
    SetEvents({e});
    // Hold keeps the executor's thread inside the popup of cam0.
    m_doubles.popups->Hold();
    ASSERT_EQ(Raise(2, "cam0"), 0);
    ASSERT_TRUE(m_doubles.popups->WaitHeld());
    // The raiser goes on while the executor's thread waits on the popup.
    for (std::size_t i = 1; i <= CEventAction::kQueueLimit; ++i) EXPECT_EQ(Raise(2, "cam" + std::to_string(i)), 0);
    EXPECT_EQ(Raise(2, "dropped"), 1);
    EXPECT_EQ(CountEventLog("EventAction: CSingleLock Wait Timeout"), 1);
    m_doubles.popups->Release();
    Drain();
    std::vector<std::string> expected;
    for (std::size_t i = 0; i <= CEventAction::kQueueLimit; ++i) expected.push_back("event cam" + std::to_string(i));
    // The held event and every queued one are shown, in the order they were raised.
    EXPECT_EQ(Texts(m_doubles.window->Rows()), expected);
}

TEST_F(EventActionTest, MailPassGivesUpWhileAnEventHoldsTheLock) {
    CEventData e = Setting(2);
    e.popupText = "p";
    SetEvents({e});
    m_doubles.popups->Hold();
    Raise(2, "cam");
    ASSERT_TRUE(m_doubles.popups->WaitHeld());
    // The pass returns 1 when it cannot get the lock that the running event holds, and logs that
    // it timed out.
    EXPECT_EQ(Action().SendQueuedMail(), 1);
    EXPECT_EQ(CountEventLog("EventActionMailSend: CSingleLock Wait Timeout"), 1);
    m_doubles.popups->Release();
    Drain();
    // An empty queue: the pass takes the lock and lets it go again.
    EXPECT_EQ(Action().SendQueuedMail(), 0);
    // The event lock was released, so events run again.
    Raise(2, "after");
    Drain();
    EXPECT_EQ(m_doubles.window->Rows().back().text, "event after");
}

TEST_F(EventActionTest, MailCountLimit) {
    g_Settings.LIMCNTENA = 1;
    g_Settings.LIMCNT = 10;
    PublishSettings();
    CEventData e = Setting(0);
    e.mailText = "mail";
    e.popupText = "p";
    SetEvents({e});
    for (int i = 0; i < 11; ++i) Raise(0, "cam");
    Drain();
    // The 11th mail goes over the limit of 10 and is not queued.
    EXPECT_EQ(Action().MailQueue().size(), 10u);
    EXPECT_EQ(CountEventLog("EventAction: event mail limit count over [10,10]"), 1);
    // The limit only stops mail; all 11 popups are shown.
    EXPECT_EQ(m_doubles.popups->Texts().size(), 11u);  // the other actions still run

    // Clearing the count lets mail be queued again.
    g_Settings.g_EventMailCount = 0;  // the polling service's daily reset
    Raise(0, "cam");
    Drain();
    EXPECT_EQ(Action().MailQueue().size(), 11u);
}

TEST_F(EventActionTest, MailTimeLimitOnTheSteadyClock) {
    g_Settings.LIMTIMENA = 1;
    g_Settings.LIMTIM = 600;
    PublishSettings();
    CEventData e = Setting(0);
    e.mailText = "mail";
    SetEvents({e});
    auto raise = [&] {
        Raise(0, "cam");
        Drain();
        return Action().MailQueue().size();
    };
    EXPECT_EQ(raise(), 1u);  // the first mail after start
    m_clock.Advance(599s);
    // 599 seconds after the last mail is less than the 600-second limit; the log line holds the
    // limit and the elapsed time.
    EXPECT_EQ(raise(), 1u);
    EXPECT_EQ(CountEventLog("EventAction: event mail limit time over [600,599]"), 1);
    m_clock.Advance(1s);
    // At exactly 600 seconds the mail is queued.
    EXPECT_EQ(raise(), 2u);
    // Only queued mails are counted, here 2.
    EXPECT_EQ(g_Settings.g_EventMailCount.load(), 2);
}

TEST_F(EventActionTest, MotionPicturesGoToTheTempFolder) {
    CEventData e = Setting(2);
    e.mailText = "mail";
    e.attachPicture = 1;
    CEventData restored = Setting(0);
    restored.mailText = "mail";
    restored.attachPicture = 1;
    SetEvents({e, restored});
    const std::string temp = GetProgramDir() + "temp/";

    // The names read N_ for a JPEG sent as type 0 and A_ for a bitmap sent as type 1, then the
    // camera name and the clock's time to the second.
    Raise(2, Mb("門"), 1, 0, kJpeg);
    BitmapImage bitmap = BitmapImage::Create(8, 6);
    Raise(2, Mb("門"), 1, 1, std::string(reinterpret_cast<const char*>(bitmap.Data()), bitmap.FileSize()));
    Raise(2, "Gate");                            // no picture passed
    Raise(0, "Gate", 1, 0, kJpeg);               // only motion takes a picture
    // The same camera in the same second gives the same file name, so the file is written again
    // and queue[4] shares it with queue[0].
    Raise(2, Mb("門"), 1, 0, kJpeg + "later");  // the same second: the same file
    Drain();

    const std::vector<CMailData> queue = Action().MailQueue();
    ASSERT_EQ(queue.size(), 5u);
    const std::string network = Mb("N_門_20260315100000.jpg");
    EXPECT_EQ(queue[0].pictureName, network);
    EXPECT_EQ(queue[0].picturePath, temp + network);
    EXPECT_EQ(queue[4].picturePath, temp + network);
    EXPECT_EQ(testenv::ReadFile(TextCodec::ToFsName(temp + network)), kJpeg + "later");

    EXPECT_EQ(queue[1].pictureName, Mb("A_門_20260315100000.jpg"));
    EXPECT_EQ(queue[1].cameraType, 1);
    const std::string jpeg = testenv::ReadFile(TextCodec::ToFsName(queue[1].picturePath));
    // The bitmap was turned into a JPEG of the same 8 x 6 size.
    const BitmapImage back = CDiv::JpegToBmp(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
    EXPECT_EQ(back.Width(), 8);
    EXPECT_EQ(back.Height(), 6);

    EXPECT_TRUE(queue[2].picturePath.empty() && queue[2].pictureName.empty());
    EXPECT_TRUE(queue[3].picturePath.empty());
    const fs::path tempDir = fs::path(ProgramDir::FsJoin("temp"));
    // Only the two named files are in the folder, with no temporary ones left over.
    EXPECT_EQ(std::distance(fs::directory_iterator(tempDir), fs::directory_iterator()), 2);  // no leftovers
}

TEST_F(EventActionTest, APictureThatCannotBeWrittenLeavesTheMailWithoutIt) {
    CEventData e = Setting(2);
    e.mailText = "mail";
    e.attachPicture = 1;
    SetEvents({e});
    // Without the folder, the picture cannot be written; the mail is still queued, without a
    // picture.
    fs::remove_all(ProgramDir::FsJoin("temp"));
    Raise(2, "Gate", 1, 0, kJpeg);
    // A bitmap that is no bitmap cannot become a JPEG.
    Raise(2, "Gate", 1, 1, "BM broken");
    Drain();
    const std::vector<CMailData> queue = Action().MailQueue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_TRUE(queue[0].picturePath.empty() && queue[1].picturePath.empty());
    // The failed write of the JPEG logs its path; the broken bitmap adds no such line.
    EXPECT_EQ(CountEventLog("EventAction: fopen error [" + GetProgramDir() + "temp/N_Gate_20260315100000.jpg]"), 1);
}

TEST_F(EventActionTest, TheProgramGetsItsArgumentsWithoutAShell) {
    const std::string dir = ProgramDir::FsJoin("my tools");
    fs::create_directories(dir);
    const std::string script = dir + "/record-args";
    // The script writes its arguments one per line, then renames the file, so the test never reads
    // half of it.
    testenv::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.part\"\n"
                               "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args.out\"\n");
    ::chmod(script.c_str(), 0755);
    CEventData e = Setting(2);
    // %DSC, %IP and %CAM are replaced in the program line; the quotes around %CAM group one
    // argument and are not passed on.
    e.programLine = script + " %DSC --ip=%IP \"%CAM\" plain";
    SetEvents({e});

    const std::string trap = ProgramDir::FsJoin("pwned");
    // A camera name full of shell syntax must reach the program as one argument and run none of
    // its commands.
    const std::string name = "Gate \"1\"; touch " + trap + "; $(touch " + trap + "2) `touch " + trap + "3`";
    Action().Execute(2, 1, 0, name, "192.0.2.1", Mb("型式;A"), nullptr, 0);
    Drain();
    const std::string out = dir + "/args.out";
    // The program runs on its own, so this waits up to 5 seconds for its file.
    for (int i = 0; i < 500 && !testenv::FileExists(out); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(testenv::ReadFile(out), name + "\n--ip=192.0.2.1\n型式;A\nplain\n");
    EXPECT_FALSE(testenv::FileExists(trap) || testenv::FileExists(trap + "2") || testenv::FileExists(trap + "3"));
    // The row shows the line after the words are replaced, with the quotes removed.
    EXPECT_EQ(m_doubles.window->Rows().back().text,
              Mb("外部アプリ起動: ") + script + " " + name + " --ip=192.0.2.1 " + Mb("型式;A") + " plain");

    // An absolute path among the parameters: the program that is there is started.
    fs::remove(out);
    // The script exists, so the path ends after it, and the absolute path that follows is a
    // parameter.
    e.programLine = script + " /var/tmp/last.jpg %DSC";
    SetEvents({e});
    Raise(2, "cam");
    Drain();
    for (int i = 0; i < 500 && !testenv::FileExists(out); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(testenv::ReadFile(out), "/var/tmp/last.jpg\ncam\n");

    // A program that is not there: nothing starts, the row is still added.
    e.programLine = ProgramDir::FsJoin("missing") + " x";
    SetEvents({e});
    Raise(2, "cam");
    Drain();
    // Nothing is there to run, yet the row is added with the line as written.
    EXPECT_EQ(m_doubles.window->Rows().back().text, Mb("外部アプリ起動: ") + ProgramDir::FsJoin("missing") + " x");
}

TEST_F(EventActionTest, SoundFileOrBeep) {
    CEventData e = Setting(3);
    e.soundFile = "alarm.wav";
    SetEvents({e});
    Raise(3, "cam");
    Drain();
    m_doubles.sound->SetBusy(true);
    Raise(3, "cam");
    Drain();
    const std::vector<FakeSoundService::Request> requests = m_doubles.sound->Requests();
    ASSERT_EQ(requests.size(), 2u);
    // A relative sound file is looked up in the program folder.
    EXPECT_EQ(requests[0].path, ProgramDir::FsJoin("alarm.wav"));
    EXPECT_TRUE(requests[0].played);
    // A sound already playing is not cut off: the second request is not played.
    EXPECT_FALSE(requests[1].played);  // a sound that plays is not cut off
    // The row is added whether or not the sound played.
    const std::vector<std::string> rows = Texts(m_doubles.window->Rows());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), Mb("音声再生: alarm.wav")), 2);
}

TEST_F(EventActionTest, TheQueueIsLoadedFromTheDataFile) {
    std::vector<CMailData> mails(2);
    mails[0].body = "first";
    mails[1].body = "second";
    mails[1].cameraType = 1;
    {
        // The store is destroyed at the end of this scope, before the executor is made.
        CMailSendData store;
        store.SetData(mails);
    }
    // A new executor loads its queue from the data file.
    EXPECT_EQ(Action().MailQueue(), mails);
    EXPECT_NE(theMailSendData, nullptr);
    m_action.reset();
    // The shared mail data exists only while an executor does.
    EXPECT_EQ(theMailSendData, nullptr);
}

TEST_F(EventActionTest, StopWakesAPassThatWaitsOnTheServer) {
    // A server that accepts and never answers.
    Socket listener;
    // Binds to port 0 on loopback and reads back the port it was given. Connections are accepted
    // by the listen backlog, but nothing is ever answered.
    ASSERT_TRUE(listener.Create());
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener.Fd(), 4), 0);
    socklen_t length = sizeof a;
    ::getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&a), &length);

    g_Settings.SMTPSVR = "127.0.0.1";
    g_Settings.MAILFROM = "station@example.test";
    g_Settings.MAILTO1 = "ops@example.test";
    PublishSettings();
    CEventData e = Setting(0);
    e.mailText = "mail";
    SetEvents({e});
    Raise(0, "cam");
    Drain();
    MailClientOptions options;
    options.smtpPort = ntohs(a.sin_port);
    // A timeout far longer than the 5-second wait below, so only Stop can end the pass in time.
    options.timeout = 60s;
    Action().SetMailOptions(options);

    auto pass = std::async(std::launch::async, [&] { return Action().SendQueuedMail(); });
    // Gives the pass time to connect and start waiting.
    std::this_thread::sleep_for(200ms);
    Action().Stop();
    ASSERT_EQ(pass.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(pass.get(), 0);
    // A pass ended by Stop keeps the mail queued.
    EXPECT_EQ(Action().MailQueue().size(), 1u);  // not sent, still queued
    EXPECT_EQ(Raise(0, "late"), 1);              // a stopped executor takes no events
}

namespace {

// A JPEG picture of that size, grey with a bar, as a camera sends it.
std::string JpegOfSize(int width, int height) {
    BitmapImage bitmap = BitmapImage::Create(width, height);
    std::vector<std::uint8_t> jpeg;
    // BmpToJpeg returns 0 on success.
    EXPECT_EQ(CDiv::BmpToJpeg(bitmap.Data(), bitmap.FileSize(), jpeg), 0);
    return std::string(jpeg.begin(), jpeg.end());
}

std::pair<int, int> JpegSize(const std::string& jpeg) {
    const BitmapImage back = CDiv::JpegToBmp(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
    return {back.Width(), back.Height()};
}

// The port of a listener that is closed when this returns, so connecting to it fails.
std::uint16_t ClosedPort() {
    LoopbackListener gone;
    return gone.Port();
}

}  // namespace

// The picture is scaled once, when its mail is queued: every pass that tries the mail
// again sends the same file.
TEST_F(EventActionTest, AQueuedPictureIsScaledOnceAndEveryTrySendsTheSameFile) {
    // The sizes are rounded down: 641 x 481 at 50% is 320 x 240, and 64 x 48 at 10% is 6 x 4. At
    // 1% nothing would be left, so the picture is queued as it came, and with PICRESIZE 0 it is
    // never scaled.
    const struct {
        int resize, percent, type, width, height;
        std::pair<int, int> queued;
    } cases[] = {
        {1, 50, 0, 640, 480, {320, 240}},
        {1, 50, 0, 641, 481, {320, 240}},
        {1, 10, 1, 64, 48, {6, 4}},
        {1, 1, 0, 64, 48, {64, 48}},  // nothing of it would be left: sent as it came
        {0, 50, 0, 640, 480, {640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resize << " " << c.percent << " " << c.width << "x" << c.height);
        // A new executor and no data file, so each case starts with an empty queue.
        m_action.reset();
        fs::remove(ProgramDir::FsJoin("maildata.dat"));
        g_Settings.PICRESIZE = c.resize;
        g_Settings.PICPER = c.percent;
        UseMailEvent(2, true);
        std::string picture = JpegOfSize(c.width, c.height);
        if (c.type == 1) {
            // Type 1 sends the same picture as a bitmap, which is turned into a JPEG when it is
            // queued.
            const BitmapImage bitmap = BitmapImage::Create(c.width, c.height);
            picture.assign(reinterpret_cast<const char*>(bitmap.Data()), bitmap.FileSize());
        }
        Raise(2, "cam", 1, c.type, picture);
        Drain();
        const std::string path = TextCodec::ToFsName(Action().MailQueue().at(0).picturePath);
        const std::string queued = testenv::ReadFile(path);
        EXPECT_EQ(JpegSize(queued), c.queued);

        MailClientOptions options;
        options.smtpPort = ClosedPort();
        Action().SetMailOptions(options);
        // Each failed pass leaves the queued file byte for byte as it was.
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_EQ(Action().SendQueuedMail(), 0);
            ASSERT_EQ(Action().MailQueue().size(), 1u);
            EXPECT_EQ(testenv::ReadFile(path), queued) << "pass " << pass;
        }
    }
}

// Every line a failing mail server makes the pass write, a thousand passes one after the
// other: the first line and, when the executor stops, one count.
TEST_F(EventActionTest, AServerThatFailsEveryPassAddsOneLineAndACount) {
    UseMailEvent(0);
    constexpr int kPasses = 1000;
    const std::string failed = "EventActionMailSend: Mail Send Err [1]";
    const char* const pieces[] = {"cmp_smtpdata: header & subject send error", "cmp_smtpdata: message header send error",
                                  "cmp_smtpdata: mail message send error", "cmp_smtpdata: header for jpeg send error",
                                  "cmp_smtpdata: メール添付データ送信エラー", "cmp_smtpdata: eof data send error"};
    const struct {
        const char* what;
        bool resetAfterGoAhead;  // else nothing listens on the port
    } cases[] = {{"no server", false}, {"a server that resets the connection after its 354", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_action.reset();
        fs::remove(ProgramDir::FsJoin("maildata.dat"));
        Raise(0, "cam");
        Drain();
        std::optional<ScriptedMailPeer> peer;
        // The peer serves kPasses connections, each ending in a reset after its go-ahead.
        if (c.resetAfterGoAhead) peer.emplace(ScriptedMailPeer::Script{.resetAfterGoAhead = true}, kPasses);
        MailClientOptions options;
        options.smtpPort = peer ? peer->Port() : ClosedPort();
        Action().SetMailOptions(options);
        // Counts from before the passes, since the log keeps lines from earlier cases and tests.
        std::map<std::string, int> before{{failed, CountEventLog(failed)}};
        for (const char* piece : pieces) before[Mb(piece)] = CountEventLog(Mb(piece));
        const int counted = CountEventLog(failed + " (999 more in the last hour)");

        for (int pass = 0; pass < kPasses; ++pass) ASSERT_EQ(Action().SendQueuedMail(), 0);
        Action().Stop();
        EXPECT_EQ(Action().MailQueue().size(), 1u);
        // None of the send-error lines may appear more than twice, however many passes fail.
        for (const auto& [text, count] : before) EXPECT_LE(CountEventLog(text) - count, 2) << text;
        // Two lines because the count line begins with the same text as the first line.
        EXPECT_EQ(CountEventLog(failed) - before[failed], 2);
        EXPECT_EQ(CountEventLog(failed + " (999 more in the last hour)") - counted, 1);
    }
}

// A pass about once a minute against a server that stays down: one count an hour; a
// mail that goes tells the count at once, and the next failure is written whole.
TEST_F(EventActionTest, FailedPassesAreCountedAnHourAtATimeUntilAMailGoes) {
    UseMailEvent(0);
    Raise(0, "cam");
    Drain();
    MailClientOptions down;
    down.smtpPort = ClosedPort();
    Action().SetMailOptions(down);
    const std::string failed = "EventActionMailSend: Mail Send Err [1]";
    const auto lines = [&] {
        std::vector<std::string> out;
        const std::string log = EventLogText();
        // Each failure line, up to the carriage return that ends it.
        for (std::size_t at = log.find(failed); at != std::string::npos; at = log.find(failed, at + 1))
            out.push_back(log.substr(at, log.find('\r', at) - at));
        return out;
    };
    const std::size_t before = lines().size();
    // Passes every 61 seconds. Pass 0 is written whole. Passes 1 to 59 fall within its hour and
    // are reported at pass 60 as 59 more. Passes 60 to 119 are reported at pass 120 as 60 more.
    for (int pass = 0; pass < 121; ++pass) {
        Action().SendQueuedMail();
        m_clock.Advance(61s);
    }
    std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), before + 3);
    EXPECT_EQ(written[before], failed);
    EXPECT_EQ(written[before + 1], failed + " (59 more in the last hour)");
    EXPECT_EQ(written[before + 2], failed + " (60 more in the last hour)");

    ScriptedMailPeer peer;
    MailClientOptions up;
    up.smtpPort = peer.Port();
    Action().SetMailOptions(up);
    Action().SendQueuedMail();
    EXPECT_TRUE(Action().MailQueue().empty());
    EXPECT_EQ(peer.Messages(), 1);
    // Pass 120's failure is reported as soon as a mail goes, without waiting for the hour.
    EXPECT_EQ(lines().back(), failed + " (1 more in the last hour)");

    Raise(0, "cam");
    Drain();
    Action().SetMailOptions(down);
    Action().SendQueuedMail();
    written = lines();
    ASSERT_EQ(written.size(), before + 5);
    // After a mail went, the next failure is written whole again.
    EXPECT_EQ(written.back(), failed);
}

namespace {

CMailData QueuedMail(const std::string& camera, const std::string& picturePath = {}, const std::string& pictureName = {}) {
    CMailData mail;
    mail.body = "mail";
    mail.picturePath = picturePath;
    mail.pictureName = pictureName;
    mail.cameraName = camera;
    return mail;
}

std::vector<std::string> CameraNames(const std::vector<CMailData>& queue) {
    std::vector<std::string> out;
    for (const CMailData& mail : queue) out.push_back(mail.cameraName);
    return out;
}

}  // namespace

// A mail the server refuses for good (554 to the end of its data, 550 to every
// recipient) is dropped with its picture and one line naming the replies, and the pass
// goes on; a mail that goes with a recipient refused names it in one line; a 4xx keeps
// the mail first and ends the pass.
TEST_F(EventActionTest, APassDropsAMailRefusedForGoodAndGoesOnWithTheNext) {
    UseMailEvent(2, true);
    g_Settings.MAILTO2 = "guard@example.test";
    PublishSettings();
    const std::vector<std::string> names = {"cam1", "cam2", "cam3", "cam4", "cam5"};
    for (const std::string& name : names) Raise(2, name, 1, 0, kJpeg);
    Drain();
    std::vector<std::string> pictures;
    for (const CMailData& mail : Action().MailQueue()) pictures.push_back(TextCodec::ToFsName(mail.picturePath));
    ASSERT_EQ(pictures.size(), 5u);

    const std::string unknown = "550 5.1.1 no such user";
    using Script = ScriptedMailPeer::Script;
    // One script per connection. cam1's data gets 554. The RCPT entry answers every recipient of
    // cam2, as its logged line names both. RCPT#2 refuses only cam3's second recipient. cam4's
    // data gets 451.
    ScriptedMailPeer peer(std::vector<Script>{
        {.dotReply = "554 5.7.1 content refused"},
        {.replies = {{"RCPT", unknown}}},
        {.replies = {{"RCPT#2", unknown}}},
        {.dotReply = "451 4.3.0 try later"},
    });
    MailClientOptions options;
    options.smtpPort = peer.Port();
    Action().SetMailOptions(options);
    const std::vector<std::string> lines = {
        "EventActionMailSend: mail refused. mailsend data delete. [554 5.7.1 content refused]",
        "EventActionMailSend: mail refused. mailsend data delete. [ops@example.test: " + unknown +
            "] [guard@example.test: " + unknown + "]",
        "EventActionMailSend: recipient refused. [guard@example.test: " + unknown + "]",
        "EventActionMailSend: Mail Send Err [1]",
    };
    std::vector<int> before;
    for (const std::string& line : lines) before.push_back(CountEventLog(line));
    const std::size_t rows = m_doubles.window->Rows().size();

    EXPECT_EQ(Action().SendQueuedMail(), 0);
    // cam1 and cam2 are dropped and cam3 is sent; the 451 keeps cam4 first and ends the pass
    // before cam5.
    EXPECT_EQ(CameraNames(Action().MailQueue()), (std::vector<std::string>{"cam4", "cam5"}));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(CountEventLog(lines[i]) - before[i], 1) << lines[i];
    const std::vector<EventRow> shown = m_doubles.window->Rows();
    const std::string sent = Mb("メール送信: メールを送信しました"), failed = Mb("メール送信: メールに失敗しました");
    EXPECT_EQ(Texts({shown.begin() + static_cast<std::ptrdiff_t>(rows), shown.end()}),
              (std::vector<std::string>{failed, failed, sent, failed}));
    // The pictures of the dropped and sent mails are deleted; cam4's and cam5's stay.
    for (std::size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(fs::exists(pictures[i]), i >= 3) << names[i];
    EXPECT_EQ(peer.Messages(), 3);  // the data of cam1, cam3 and cam4; cam5 waits
}

// The line of each refused or dropped mail is written whole, once for each mail, and
// holds no more of the server's reply than its last line's first bytes.
TEST_F(EventActionTest, EveryRefusedMailHasItsLineAndNoReplyFloodsTheLog) {
    UseMailEvent(0);
    g_Settings.MAILTO2 = "guard@example.test";
    PublishSettings();
    constexpr int kMails = 50;
    // A reply of 3004 bytes; only its first kLoggedReply bytes may reach the log.
    const std::string reply = "550 " + std::string(3000, 'x');
    const std::string cut = reply.substr(0, CMailSend::kLoggedReply);
    using Script = ScriptedMailPeer::Script;
    const struct {
        const char* what;
        Script script;
        std::string line;
    } cases[] = {
        {"a recipient refused", {.replies = {{"RCPT#2", "550-first\r\n" + reply}}},
         "EventActionMailSend: recipient refused. [guard@example.test: " + cut + "]"},
        {"the data refused", {.dotReply = "554-first\r\n554" + reply.substr(3)},
         "EventActionMailSend: mail refused. mailsend data delete. [554" + cut.substr(3) + "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_action.reset();
        {
            CMailSendData store;
            // 50 mails loaded from the data file, all for one camera, so each line must be written
            // once per mail.
            store.SetData(std::vector<CMailData>(kMails, QueuedMail("cam")));
        }
        ScriptedMailPeer peer(c.script, kMails);
        MailClientOptions options;
        options.smtpPort = peer.Port();
        Action().SetMailOptions(options);
        const int before = CountEventLog(c.line);
        const std::string logBefore = EventLogText();

        EXPECT_EQ(Action().SendQueuedMail(), 0);
        Action().Stop();
        EXPECT_TRUE(Action().MailQueue().empty());
        EXPECT_EQ(CountEventLog(c.line) - before, kMails);
        const std::string added = EventLogText().substr(logBefore.size());
        // Only the reply's last line is logged; the earlier line with "first" never is.
        EXPECT_EQ(added.find("first"), std::string::npos);
        // About 40 bytes per line beyond its own text leaves no room for the long reply.
        EXPECT_LT(added.size(), kMails * (c.line.size() + 40));
    }
}

// A mail not sent within 5 days is dropped with its picture before it is tried. A mail
// queued in this run waits from its queueing; one loaded from the data file from the time
// its picture's name carries, or, without a picture, from the load.
TEST_F(EventActionTest, AMailIsGivenUpFiveDaysAfterItWasQueued) {
    UseMailEvent(0);
    const std::string temp = GetProgramDir() + "temp/";
    auto pictureMail = [&](const std::string& camera, const std::string& stamp) {
        const std::string name = "N_" + camera + "_" + stamp + ".jpg";
        testenv::WriteFile(TextCodec::ToFsName(temp + name), kJpeg);
        return QueuedMail(camera, temp + name, name);
    };
    // Now is 2026-03-15 10:00:00.
    {
        // "old" carries a stamp five days and a minute before the clock, and "young" four days
        // before. "plain" has no picture and "odd" has a stamp that cannot be read, so both count
        // from the load.
        CMailSendData store;
        store.SetData({pictureMail("old", "20260310095900"), pictureMail("young", "20260311100000"),
                       QueuedMail("plain"), pictureMail("odd", "2026031010000x")});
    }
    const std::string oldPicture = TextCodec::ToFsName(temp + "N_old_20260310095900.jpg");
    const std::string youngPicture = TextCodec::ToFsName(temp + "N_young_20260311100000.jpg");
    MailClientOptions down;
    down.smtpPort = ClosedPort();
    Action().SetMailOptions(down);
    auto dropped = [](const std::string& camera) {
        return CountEventLog("EventActionMailSend: mail not sent in 5 days. mailsend data delete. [" + camera + "]");
    };

    EXPECT_EQ(Action().SendQueuedMail(), 0);
    EXPECT_EQ(CameraNames(Action().MailQueue()), (std::vector<std::string>{"young", "plain", "odd"}));
    EXPECT_EQ(dropped("old"), 1);
    EXPECT_FALSE(fs::exists(oldPicture));
    // The mails left are tried against the closed port, which adds a failure row.
    EXPECT_EQ(Texts(m_doubles.window->Rows()).back(), Mb("メール送信: メールに失敗しました"));

    m_clock.Advance(24h);
    // "late" counts from its queueing, one day after the load.
    Raise(0, "late");  // queued 1 day after the load
    Drain();
    EXPECT_EQ(Action().SendQueuedMail(), 0);
    EXPECT_EQ(CameraNames(Action().MailQueue()), (std::vector<std::string>{"plain", "odd", "late"}));
    // A day later, "young" is past five days and is dropped.
    EXPECT_EQ(dropped("young"), 1);
    EXPECT_FALSE(fs::exists(youngPicture));

    m_clock.Advance(4 * 24h - 1s);  // 5 days less a second after the load
    EXPECT_EQ(Action().SendQueuedMail(), 0);
    // Five days less a second after the load, "plain" and "odd" are still kept.
    EXPECT_EQ(Action().MailQueue().size(), 3u);
    m_clock.Advance(1s);
    EXPECT_EQ(Action().SendQueuedMail(), 0);
    EXPECT_EQ(CameraNames(Action().MailQueue()), (std::vector<std::string>{"late"}));
    EXPECT_EQ(dropped("plain"), 1);
    EXPECT_EQ(dropped("odd"), 1);
    m_clock.Advance(24h);
    EXPECT_EQ(Action().SendQueuedMail(), 0);
    EXPECT_TRUE(Action().MailQueue().empty());
    // Five days after its queueing, "late" goes too.
    EXPECT_EQ(dropped("late"), 1);
}
