/*
 * Drives the poling settings dialog both directly and through the main frame's command. It checks
 * that the dialog shows the current settings, that the check box enables the three edits, and that
 * OK validates the interval, retry count and time-out in that order. Each field that passes is
 * written to g_Settings before the next is checked, so a failure leaves the earlier values stored,
 * shows a critical box, keeps the dialog open and saves no file. The last test checks that a
 * changed interval restarts the running poling service's countdown, while an unchanged one leaves
 * it running.
 */
#include "station/widgets/PolingDlg.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "platform/Profile.h"
#include "station/Poling.h"
#include "support/TestEnvironment.h"
#include "support/widgets/CameraWindowTest.h"
#include "ui/CommandIds.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class PolingDlgTest : public CameraWindowTest {
protected:
    // Known starting values that every case compares against: poling on, a 300 interval, 2 retries
    // and a 200 time-out.
    void SetUp() override {
        CameraWindowTest::SetUp();
        g_Settings.POLING = 1;
        g_Settings.POLINGTIME = 300;
        g_Settings.RETRY = 2;
        g_Settings.TIMEOUT = 200;
    }

    // Runs the dialog through the main frame's command; step fills it and presses OK.
    void RunCommand(const std::function<void(CPolingDlg&)>& step) {
        bool ran = false;
        // The handler runs when the command opens the dialog modally, and ran proves that it did.
        // Rejecting a dialog that a failed OK left open lets the modal run return.
        OnModalDialog<CPolingDlg>([&](CPolingDlg& dlg) {
            step(dlg);
            ran = true;
            if (dlg.isVisible()) dlg.reject();
        });
        Frame().OnCommand(Cmd::ID_SET_POLING);
        EXPECT_TRUE(ran);
    }

    static void Fill(CPolingDlg& dlg, bool check, const char* interval, const char* retry, const char* timeout) {
        dlg.PolingCheck()->setChecked(check);
        dlg.IntervalEdit()->setText(QString::fromLatin1(interval));
        dlg.RetryEdit()->setText(QString::fromLatin1(retry));
        dlg.TimeoutEdit()->setText(QString::fromLatin1(timeout));
    }
};

}  // namespace

TEST_F(PolingDlgTest, ShowsTheSettingsAndTheCheckBoxSwitchesTheEdits) {
    g_Settings.POLING = 0;
    CPolingDlg dlg;
    // Calling OnInitDialog by hand loads g_Settings into the controls without showing the dialog;
    // with POLING at 0 the edits start disabled.
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Poling"));
    EXPECT_FALSE(dlg.PolingCheck()->isChecked());
    EXPECT_EQ(dlg.IntervalEdit()->text(), QStringLiteral("300"));
    EXPECT_EQ(dlg.RetryEdit()->text(), QStringLiteral("2"));
    EXPECT_EQ(dlg.TimeoutEdit()->text(), QStringLiteral("200"));
    EXPECT_FALSE(dlg.IntervalEdit()->isEnabled());
    dlg.PolingCheck()->click();
    for (QLineEdit* e : {dlg.IntervalEdit(), dlg.RetryEdit(), dlg.TimeoutEdit()}) EXPECT_TRUE(e->isEnabled());
    dlg.PolingCheck()->click();
    EXPECT_FALSE(dlg.TimeoutEdit()->isEnabled());
}

TEST_F(PolingDlgTest, OkChecksInOrderAndKeepsWhatPassed) {
    // A field keeps its SetUp value unless it and every field checked before it passed. For
    // example, retry 61 stores the 120 interval but leaves retry at 2 and the time-out at 200, and
    // the all-good case uses the range bounds 65535, 0 and 10.
    struct Case {
        const char* name;
        bool check;
        const char *interval, *retry, *timeout;
        const char* message;  // empty: accepted
        int poling, pollTime, retryStored, timeoutStored;
    } cases[] = {
        {"interval 0", false, "0", "3", "500", "ステータスチェック間隔が不正です。(1 ～ 65535)", 0, 300, 2, 200},
        {"interval too big", true, "65536", "3", "500", "ステータスチェック間隔が不正です。(1 ～ 65535)", 1, 300, 2, 200},
        {"interval not a number", true, "-5", "3", "500", "ステータスチェック間隔が不正です。(1 ～ 65535)", 1, 300, 2, 200},
        {"retry 61", true, "120", "61", "500", "再送回数が不正です。(0 ～ 60)", 1, 120, 2, 200},
        {"time-out 9", true, "120", "60", "9", "タイムアウトが不正です。(10 ～ 60000)", 1, 120, 60, 200},
        {"time-out 60001", true, "120", "0", "60001", "タイムアウトが不正です。(10 ～ 60000)", 1, 120, 0, 200},
        {"all good", true, "65535", "0", "10", "", 1, 65535, 0, 10},
    };
    for (const Case& c : cases) {
        // Each case restarts from the fixture's settings, and Clear drops the boxes recorded by
        // the previous case so that Boxes() holds only this case's.
        SetUp();
        m_modals.Clear();
        bool closed = false;
        std::string fileBefore;
        RunCommand([&](CPolingDlg& dlg) {
            Fill(dlg, c.check, c.interval, c.retry, c.timeout);
            // The file is read after Fill but just before OnOK, so the comparison shows whether
            // this press wrote it.
            if (testenv::FileExists(CConfig::SettingsPath())) fileBefore = testenv::ReadFile(CConfig::SettingsPath());
            dlg.OnOK();
            // A successful OK hides the dialog, while a failed one leaves it visible.
            closed = !dlg.isVisible();
        });
        if (*c.message) {
            ASSERT_EQ(m_modals.Boxes().size(), 1u) << c.name;
            EXPECT_EQ(m_modals.Boxes()[0].text, QU8(c.message)) << c.name;
            EXPECT_EQ(m_modals.Boxes()[0].title, QU8("Vesk Kavorn v2.08")) << c.name;
            EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical) << c.name;
            EXPECT_FALSE(closed) << c.name << ": stays open";
            const std::string fileAfter =
                testenv::FileExists(CConfig::SettingsPath()) ? testenv::ReadFile(CConfig::SettingsPath()) : std::string();
            EXPECT_EQ(fileAfter, fileBefore) << c.name << ": nothing saved";
        } else {
            EXPECT_TRUE(m_modals.Boxes().empty()) << c.name;
            EXPECT_TRUE(closed) << c.name;
            // Reads the written INIT section back; the default of -1 makes a missing key fail the
            // check.
            const Profile saved = Profile::Load(CConfig::SettingsPath());
            EXPECT_EQ(saved.GetInt("INIT", "POLINGTIME", -1), c.pollTime);
            EXPECT_EQ(saved.GetInt("INIT", "TIMEOUT", -1), c.timeoutStored);
        }
        EXPECT_EQ(g_Settings.POLING, c.poling) << c.name;
        EXPECT_EQ(g_Settings.POLINGTIME, c.pollTime) << c.name;
        EXPECT_EQ(g_Settings.RETRY, c.retryStored) << c.name;
        EXPECT_EQ(g_Settings.TIMEOUT, c.timeoutStored) << c.name;
        TearDown();
    }
}

TEST_F(PolingDlgTest, NewIntervalRestartsTheCountdown) {
    // Building the frame creates the network camera bar, which starts the poling service that the
    // assertion relies on.
    Frame();
    ASSERT_TRUE(thePoling->Running()) << "the network camera bar started the service";
    EXPECT_TRUE(Frame().IsCommandEnabled(Cmd::ID_SET_POLING));
    // A countdown distinct from the 300 interval, so that a restart would show.
    thePoling->SetPollCountdown(250);
    RunCommand([&](CPolingDlg& dlg) {
        Fill(dlg, true, "300", "2", "200");  // the same interval: the countdown runs on
        dlg.OnOK();
    });
    // The service's timer may have ticked meanwhile.
    EXPECT_LE(thePoling->PollCountdown(), 250);
    EXPECT_GT(thePoling->PollCountdown(), 240);
    RunCommand([&](CPolingDlg& dlg) {
        Fill(dlg, true, "45", "61", "200");  // stored before the retry count fails
        dlg.OnOK();
    });
    // The interval changed to 45, so the countdown restarted from it even though OK then failed on
    // the retry count, which stays at 2.
    EXPECT_LE(thePoling->PollCountdown(), 45);
    EXPECT_GT(thePoling->PollCountdown(), 35);
    EXPECT_EQ(g_Settings.POLINGTIME, 45);
    EXPECT_EQ(g_Settings.RETRY, 2);
}
