/*
 * Drives the SNTP client dialog and the main window's SNTP switch through their public entry
 * points. It then checks what ends up in g_Settings, in the snapshot that workers read, in the
 * settings file and in the message boxes. Each dialog test starts with no settings file and a
 * fresh SNTP server on loopback, and uses a fake clock. The connection test runs on a worker
 * against a fake peer and reports through the testFinished signal and a posted box. The switch
 * tests cover start, stop and a port bind failure, both at the command and at start-up.
 */
#include "servers/widgets/SntpDlg.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "app/widgets/QtUserNotices.h"
#include "platform/TextCodec.h"
#include "platform/UdpSocket.h"
#include "servers/SntpSever.h"
#include "support/SntpPeers.h"
#include "support/TestEnvironment.h"
#include "support/widgets/CameraWindowTest.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/CommandIds.h"
#include "ui/MainFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

// Every server and fake peer binds loopback only; port 0 where it is passed asks for any free
// port, so tests never collide on a fixed one.
const IPv4Address kLoopback = {127, 0, 0, 1};

std::string Ini() { return testenv::ReadFile(CConfig::SettingsPath()); }

// The program's posted boxes, shown on the event loop, while it lives.
struct QtNotices {
    // Posted boxes reach the event loop only while one of these lives, so only the tests whose
    // results are posted from a worker create one.
    QtNotices() { CQtUserNotices::Install(); }
    ~QtNotices() { CQtUserNotices::Uninstall(); }
};

class SntpDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing the file before Load makes every test start from defaults, and lets the "writes
        // nothing" checks test for the file's absence.
        std::filesystem::remove(CConfig::SettingsPath());
        CConfig().Load();
        theSntpServer.Create(SntpListenAddress{kLoopback, 0});
        // Drains notices left by setup so that a test counts only its own.
        DefaultUserNotices().TakeMessages();
    }
    void TearDown() override {
        // The server is destroyed before the file goes, and queued notices are dropped so none
        // leak into the next test.
        theSntpServer.Destroy();
        DefaultUserNotices().TakeMessages();
        std::filesystem::remove(CConfig::SettingsPath());
    }
    FakeClock m_clock;  // a test never sets the machine's clock
    // Collects the boxes the dialog shows; tests read them through Texts() and Boxes() and reset
    // them with Clear().
    ModalCatcher m_modals;
};

}  // namespace

// SNTPC 0 leaves the box unchecked and both fields disabled; toggling the box switches them live,
// and a second OnInitDialog rereads the settings.
TEST_F(SntpDlgTest, InitialisationShowsTheSettingsAndTheCheckBoxSwitchesTheFields) {
    g_Settings.SNTPC = 0;
    g_Settings.SNTPSERVERADR = "ntp.example.org";
    g_Settings.SNTPWAIT = 7;
    CSntpDlg dlg;
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("SNTP Client"));
    EXPECT_FALSE(dlg.SyncCheck()->isChecked());
    EXPECT_FALSE(dlg.ServerEdit()->isEnabled());
    EXPECT_FALSE(dlg.IntervalEdit()->isEnabled());
    EXPECT_EQ(dlg.ServerEdit()->text(), QStringLiteral("ntp.example.org"));
    EXPECT_EQ(dlg.IntervalEdit()->text(), QStringLiteral("7"));
    EXPECT_EQ(dlg.SyncCheck()->text(), QU8("このコンピュータの日時をインターネット時刻サーバーと同期する"));

    dlg.SyncCheck()->setChecked(true);
    EXPECT_TRUE(dlg.ServerEdit()->isEnabled());
    EXPECT_TRUE(dlg.IntervalEdit()->isEnabled());
    dlg.SyncCheck()->setChecked(false);
    EXPECT_FALSE(dlg.ServerEdit()->isEnabled());

    g_Settings.SNTPC = 1;
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.SyncCheck()->isChecked());
    EXPECT_TRUE(dlg.ServerEdit()->isEnabled());
}

TEST_F(SntpDlgTest, SaveSettingsChecksInOrderAndStoresNothingWhenOneIsRefused) {
    struct Case {
        const char* what;
        bool sync;
        QString server;
        QString interval;
        const char* message;  // nullptr: stored
        std::string storedServer;
        int storedWait;
    };
    // 255 bytes is the longest server accepted, and 256 is one byte over.
    const QString longest(255, QLatin1Char('a')), tooLong(256, QLatin1Char('a'));
    // 128 double-byte characters are 256 bytes in CP932.
    const QString wide(128, QChar(0x6642));
    // Every refused case starts from server "old" and interval 9 and expects both unchanged, so
    // nothing is ever half stored.
    const Case cases[] = {
        {"stored", true, "127.0.0.1", "3", nullptr, "127.0.0.1", 3},
        {"255 bytes", true, longest, "60", nullptr, longest.toStdString(), 60},
        {"off with no server", false, "", "1", nullptr, "", 1},
        {"on with no server", true, "", "5", "サーバーを入力してください", "old", 9},
        {"256 bytes", true, tooLong, "5", "サーバーが不正です。(1 ～ 255)", "old", 9},
        {"256 bytes of double-byte text", true, wide, "5", "サーバーが不正です。(1 ～ 255)", "old", 9},
        {"not in the code page", true, QString::fromUtf8("\xF0\x9F\x98\x80"), "5", "サーバーが不正です。(1 ～ 255)", "old", 9},
        {"0 days", true, "ntp.example.org", "0", "更新間隔が不正です。(1 ～ 60)", "old", 9},
        {"61 days", true, "ntp.example.org", "61", "更新間隔が不正です。(1 ～ 60)", "old", 9},
        {"not a number", true, "ntp.example.org", "abc", "更新間隔が不正です。(1 ～ 60)", "old", 9},
        {"a minus sign", true, "ntp.example.org", "-5", "更新間隔が不正です。(1 ～ 60)", "old", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SNTPC starts opposite to the box the case sets, so a store shows up as a changed SNTPC.
        g_Settings.SNTPC = c.sync ? 0 : 1;
        g_Settings.SNTPSERVERADR = "old";
        g_Settings.SNTPWAIT = 9;
        // Publishing here makes the snapshot read "old", so the check against the snapshot proves
        // that a refusal does not republish.
        PublishSettings();
        CSntpDlg dlg;
        dlg.OnInitDialog();
        dlg.SyncCheck()->setChecked(c.sync);
        dlg.ServerEdit()->setText(c.server);
        dlg.IntervalEdit()->setText(c.interval);
        // Clearing first means only this case's boxes are compared.
        m_modals.Clear();
        // SaveSettings returns 0 when it stores and 1 when it refuses.
        EXPECT_EQ(dlg.SaveSettings(), c.message ? 1 : 0);
        EXPECT_EQ(m_modals.Texts(), c.message ? QStringList{QU8(c.message)} : QStringList{});
        if (c.message) {
            EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
        }
        // Example: "on with no server" checks the box, SNTPC was set to 0, and the refusal must
        // leave it at 0.
        const bool storedSync = c.message ? !c.sync : c.sync;  // it was set the other way
        EXPECT_EQ(g_Settings.SNTPC, storedSync ? 1 : 0);
        EXPECT_EQ(g_Settings.SNTPSERVERADR, c.storedServer);
        EXPECT_EQ(g_Settings.SNTPWAIT, c.storedWait);
        EXPECT_EQ(SettingsSnapshot()->SNTPSERVERADR, c.storedServer) << "what workers read";
    }
}

// OK stores and saves the client settings and starts the server, yet SNTPS, the switch's own
// setting, stays 0.
TEST_F(SntpDlgTest, OkStoresSavesAndStartsTheServerWithoutTheSwitch) {
    g_Settings.SNTPS = 0;
    CSntpDlg dlg;
    dlg.OnInitDialog();
    dlg.SyncCheck()->setChecked(true);
    dlg.ServerEdit()->setText(QStringLiteral("ntp.example.org"));
    dlg.IntervalEdit()->setText(QStringLiteral("12"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(theSntpServer->IsRunning());
    EXPECT_EQ(g_Settings.SNTPS, 0);
    const std::string ini = Ini();
    // The settings file is searched for whole CRLF-terminated key=value lines.
    EXPECT_NE(ini.find("SNTPC=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SNTPSERVERADR=ntp.example.org\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SNTPWAIT=12\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SNTPS=0\r\n"), std::string::npos) << ini;

    // A refused OK leaves the dialog open and writes nothing.
    std::filesystem::remove(CConfig::SettingsPath());
    CSntpDlg refused;
    refused.OnInitDialog();
    // 99 is above the accepted interval range of 1 to 60.
    refused.IntervalEdit()->setText(QStringLiteral("99"));
    refused.OnOK();
    EXPECT_NE(refused.result(), QDialog::Accepted);
    // The file was removed just above, so its absence proves the refused OK wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(CConfig::SettingsPath()));
}

TEST_F(SntpDlgTest, TheTestAsksTheTypedServerAndCancelKeepsNothingThatWasTyped) {
    QtNotices notices;
    sntppeers::FakeSntpServer fake("good");
    ASSERT_NE(fake.Port(), 0);
    g_Settings.SNTPC = 0;
    g_Settings.SNTPSERVERADR = "time.example.org";
    g_Settings.SNTPWAIT = 7;
    PublishSettings();
    // The quick client options point the dialog's client at the fake peer's port.
    CSntpDlg dlg(nullptr, sntppeers::QuickClient(fake.Port()));
    dlg.OnInitDialog();
    // The spy is attached before OnTest so the finish signal cannot be missed.
    QSignalSpy finished(&dlg, &CSntpDlg::testFinished);
    dlg.SyncCheck()->setChecked(true);
    dlg.ServerEdit()->setText(QStringLiteral("127.0.0.1"));
    dlg.IntervalEdit()->setText(QStringLiteral("3"));
    dlg.OnTest();
    ASSERT_TRUE(finished.wait(5000));
    // A first signal argument of 0 is success here; the silent peer below yields 1.
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_EQ(fake.Requests(), 1) << "the typed server was asked";
    // The fake clock records one wall-time set, so a successful test sets the time once.
    EXPECT_EQ(m_clock.SetWallTimeCalls(), 1);
    // The result box is posted, so events are pumped until it arrives.
    ASSERT_TRUE(testenv::WaitFor([&] {
        QCoreApplication::processEvents();
        return !m_modals.Boxes().empty();
    }));
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("時刻同期が正常終了しました")});
    // Meanwhile the station went on with what was stored.
    EXPECT_EQ(SettingsSnapshot()->SNTPC, 0);
    EXPECT_EQ(SettingsSnapshot()->SNTPSERVERADR, "time.example.org");

    // A refused 設定 stores nothing either.
    dlg.IntervalEdit()->setText(QStringLiteral("61"));
    m_modals.Clear();
    dlg.OnOK();
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("更新間隔が不正です。(1 ～ 60)")});
    // Cancelling after the refused OK must keep the values stored before anything was typed.
    dlg.reject();
    EXPECT_EQ(g_Settings.SNTPC, 0);
    EXPECT_EQ(g_Settings.SNTPSERVERADR, "time.example.org");
    EXPECT_EQ(g_Settings.SNTPWAIT, 7);
    EXPECT_FALSE(std::filesystem::exists(CConfig::SettingsPath()));
}

// The silent peer takes requests but never answers.
TEST_F(SntpDlgTest, TheTestRunsOnAWorkerWhileTheWindowStaysUsable) {
    QtNotices notices;
    sntppeers::FakeSntpServer silent("silent");
    ASSERT_NE(silent.Port(), 0);
    g_Settings.SNTPC = 1;
    g_Settings.SNTPSERVERADR = "127.0.0.1";
    CSntpDlg dlg(nullptr, sntppeers::QuickClient(silent.Port()));
    dlg.OnInitDialog();
    dlg.show();
    QSignalSpy finished(&dlg, &CSntpDlg::testFinished);

    // A real click on the shown dialog exercises the button's signal path rather than calling
    // OnTest.
    QTest::mouseClick(dlg.TestButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.TestRunning());
    EXPECT_FALSE(dlg.TestButton()->isEnabled()) << "one test at a time";
    // The window answers meanwhile.
    QTest::qWait(100);
    // SNTPC 1 starts the box checked, so this click unchecks it and the fields disable while the
    // test is still running.
    dlg.SyncCheck()->click();
    EXPECT_FALSE(dlg.ServerEdit()->isEnabled());

    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(dlg.TestButton()->isEnabled());
    // The client gives up after three unanswered requests under the quick options.
    EXPECT_EQ(silent.Requests(), 3);
    ASSERT_TRUE(testenv::WaitFor(
        [&] {
            QCoreApplication::processEvents();
            return !m_modals.Boxes().empty();
        },
        5s));
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("SNTPサーバーからの応答がありません")});
    EXPECT_EQ(m_modals.Boxes()[0].title, QU8("Vesk Kavorn v2.08"));
    // With no answer the clock is never set.
    EXPECT_EQ(m_clock.SetWallTimeCalls(), 0);

    // Closing the dialog in the middle of a test ends it at once, without a box.
    m_modals.Clear();
    // Made on the heap so its destruction can be timed.
    auto* closing = new CSntpDlg(nullptr, sntppeers::QuickClient(silent.Port()));
    closing->OnInitDialog();
    closing->OnTest();
    // The count reaches 4 (three from before plus one) once this worker has sent its first
    // request.
    ASSERT_TRUE(testenv::WaitFor([&] { return silent.Requests() == 4; }));
    const auto begin = std::chrono::steady_clock::now();
    delete closing;
    // The destructor must stop the running test within 100 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 100ms);
    // The short wait gives any late posted box time to appear.
    QTest::qWait(100);
    EXPECT_TRUE(m_modals.Boxes().empty());
}

namespace {

// The main window with the SNTP entries installed, as the application sets them.
class SntpSwitchTest : public CameraWindowTest {
protected:
    void SetUp() override {
        CameraWindowTest::SetUp();
        // The frame targets are cleared first, so only the SNTP entries are installed.
        g_FrameTargets = {};
        InstallSntpFrameTargets();
        DefaultUserNotices().TakeMessages();
    }
    void TearDown() override {
        CameraWindowTest::TearDown();
        RemoveSntpFrameTargets();
        theSntpServer.Destroy();
        DefaultUserNotices().TakeMessages();
    }
    // The switch button's text shows the server state, "SNTP ON" or "SNTPOFF".
    static QString ButtonText() { return GetMainFrame()->ButtonAction(Cmd::ID_SNTP_SWITCH)->text(); }
};

}  // namespace

TEST_F(SntpSwitchTest, TheSwitchStartsAndStopsTheServerAndSavesIt) {
    theSntpServer.Create(SntpListenAddress{kLoopback, 0});
    CMainFrame& f = Frame();
    f.OnCommand(Cmd::ID_SNTP_SWITCH);
    EXPECT_TRUE(theSntpServer->IsRunning());
    EXPECT_EQ(g_Settings.SNTPS, 1);
    EXPECT_EQ(ButtonText(), QStringLiteral("SNTP ON"));
    EXPECT_NE(Ini().find("SNTPS=1\r\n"), std::string::npos);
    // An external query getting an offset proves the started server really answers.
    EXPECT_EQ(sntppeers::QueryWithNtpdig(theSntpServer->LocalPort()).offset.has_value(), true);

    f.OnCommand(Cmd::ID_SNTP_SWITCH);
    EXPECT_FALSE(theSntpServer->IsRunning());
    EXPECT_EQ(ButtonText(), QStringLiteral("SNTPOFF"));
    EXPECT_NE(Ini().find("SNTPS=0\r\n"), std::string::npos);
}

// The switch follows whether the server is running, not SNTPS, so a server started by the dialog
// shows as on.
TEST_F(SntpSwitchTest, TheSwitchShowsTheServerTheDialogStartedAndTurnsItOff) {
    theSntpServer.Create(SntpListenAddress{kLoopback, 0});
    CMainFrame& f = Frame();
    g_Settings.SNTPS = 0;
    {
        CSntpDlg dlg(&f);
        dlg.OnInitDialog();
        dlg.OnOK();
    }
    ASSERT_TRUE(theSntpServer->IsRunning());
    EXPECT_EQ(g_Settings.SNTPS, 0) << "the dialog leaves SNTPS as it was";
    // The button reflects the state only after the command UI is updated.
    f.UpdateCommandUI();
    EXPECT_EQ(ButtonText(), QStringLiteral("SNTP ON"));
    EXPECT_TRUE(f.ButtonAction(Cmd::ID_SNTP_SWITCH)->isChecked());

    // Turning off a server that the dialog started leaves SNTPS at 0 and still saves it.
    f.OnCommand(Cmd::ID_SNTP_SWITCH);
    EXPECT_FALSE(theSntpServer->IsRunning());
    EXPECT_EQ(g_Settings.SNTPS, 0);
    EXPECT_EQ(ButtonText(), QStringLiteral("SNTPOFF"));
    EXPECT_FALSE(f.ButtonAction(Cmd::ID_SNTP_SWITCH)->isChecked());
    EXPECT_NE(Ini().find("SNTPS=0\r\n"), std::string::npos);
}

TEST_F(SntpSwitchTest, APortInUseTurnsTheSwitchBackOffAtTheCommandAndAtStartUp) {
    UdpSocket taken;
    // The held socket keeps the port busy, so the server's bind on that port must fail.
    ASSERT_TRUE(taken.Open() && taken.Bind(kLoopback, 0));
    theSntpServer.Create(SntpListenAddress{kLoopback, taken.LocalPort()});
    const std::string bindError =
        "SntpSever: SNTP Server port bind error (port no = " + std::to_string(taken.LocalPort()) + ")";

    CMainFrame& f = Frame();
    f.OnCommand(Cmd::ID_SNTP_SWITCH);
    EXPECT_FALSE(theSntpServer->IsRunning());
    EXPECT_EQ(g_Settings.SNTPS, 0);
    EXPECT_EQ(ButtonText(), QStringLiteral("SNTPOFF"));
    // Taking the messages drains them, so the later check sees only the one from start-up.
    auto boxes = DefaultUserNotices().TakeMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, bindError);

    // The network camera bar's first tick starts the server when SNTPS is on.
    m_frame.reset();
    theCameraCtlBarCore.Create();
    g_Settings.SNTPS = 1;
    g_Settings.g_bNetAutoConnectDone = 0;
    Frame();
    // Start-up hits the same bind failure, and SNTPS returning to 0 marks that it was handled.
    EXPECT_TRUE(testenv::WaitFor(
        [] {
            QCoreApplication::processEvents();
            return g_Settings.SNTPS == 0;
        },
        5s));
    GetMainFrame()->UpdateCommandUI();
    EXPECT_EQ(ButtonText(), QStringLiteral("SNTPOFF"));
    boxes = DefaultUserNotices().TakeMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, bindError);
}
