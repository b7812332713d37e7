// The mail settings dialog: what it shows, its refusals (nothing written), the save
// with the password protected, and the test mail that leaves the window usable.

#include "events/widgets/MailDlg.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/QtText.h"
#include "app/widgets/QtUserNotices.h"
#include "platform/TextCodec.h"
#include "support/ChildProcess.h"
#include "support/LoopbackListener.h"
#include "support/TestEnvironment.h"
#include "support/widgets/ModalCatcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Tries a blocking TCP connect to the loopback port and closes the socket at once. True means
// something is listening. Ready polls it until the child server is up.
bool Accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// A real SMTP server (aiosmtpd) on a free loopback port that prints what it receives.
struct Aiosmtpd {
    // The port comes from a LoopbackListener that is destroyed at once, so the port is free when
    // aiosmtpd binds it. port must stay declared before process, because members are initialised
    // in declaration order and the command line reads port.
    Aiosmtpd() : port(FreePort()), process({"/usr/bin/python3", "-u", "-m", "aiosmtpd", "-n", "-l",
                                            "127.0.0.1:" + std::to_string(port)}) {}
    static std::uint16_t FreePort() { return LoopbackListener().Port(); }
    // Waits up to 10 s for the launched server to accept connections, because it starts listening
    // some time after launch.
    bool Ready() { return process.Started() && QTest::qWaitFor([this] { return Accepts(port); }, 10000); }

    std::uint16_t port;
    ChildProcess process;
};

class MailDlgTest : public ::testing::Test {
protected:
    // Each test starts with no settings file. Defaults are loaded and the mail fields are set in
    // memory only, so IniWritten tells whether the dialog itself wrote the file. CQtUserNotices is
    // installed so the dialog's notices reach m_modals.
    void SetUp() override {
        ::unlink(CConfig::SettingsPath().c_str());
        CConfig().Load();
        g_Settings.SMTPSVR = "127.0.0.1";
        g_Settings.MAILFROM = "station@example.test";
        g_Settings.MAILTO2 = "ops@example.test";
        g_Settings.SUBJECT = Mb("テスト");
        g_Settings.POPEBL = 1;
        g_Settings.PSW = "secret-word";
        g_Settings.LIMTIMENA = 0;
        g_Settings.PICRESIZE = 1;
        g_Settings.PICPER = 50;
        CQtUserNotices::Install();
    }
    void TearDown() override {
        // The dialog is destroyed before the notices are uninstalled and the file removed.
        m_dlg.reset();
        CQtUserNotices::Uninstall();
        ::unlink(CConfig::SettingsPath().c_str());
    }

    // Builds a new dialog on each call, replacing any earlier one. options carry the SMTP port and
    // timeout its test mail uses.
    CMailDlg& Dialog(MailClientOptions options = {}) {
        m_dlg = std::make_unique<CMailDlg>(nullptr, options);
        m_dlg->OnInitDialog();
        m_dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        return *m_dlg;
    }
    static bool IniWritten() { return testenv::FileExists(CConfig::SettingsPath()); }
    static std::string Ini() { return testenv::ReadFile(CConfig::SettingsPath()); }

    ModalCatcher m_modals;
    std::unique_ptr<CMailDlg> m_dlg;
};

}  // namespace

TEST_F(MailDlgTest, ShowsTheSettingsWithTheirDependentControls) {
    CMailDlg& d = Dialog();
    EXPECT_EQ(d.windowTitle(), QU8("メール設定"));
    EXPECT_EQ(d.SmtpEdit()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.RecipientEdit(1)->text(), QStringLiteral("ops@example.test"));
    EXPECT_EQ(d.SubjectEdit()->text(), QU8("テスト"));
    EXPECT_EQ(d.PasswordEdit()->echoMode(), QLineEdit::Password);
    // 600 and 10 come from the loaded defaults, since SetUp removed the settings file and did not
    // set these fields.
    EXPECT_EQ(d.IntervalEdit()->text(), QStringLiteral("600"));
    EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("10"));
    EXPECT_EQ(d.PictureSizeBox()->count(), 10);
    EXPECT_EQ(d.PictureSizeBox()->itemText(0), QStringLiteral("100"));
    // 50 is PICPER from SetUp, found among the ten sizes that begin at 100.
    EXPECT_EQ(d.PictureSizeBox()->currentText(), QStringLiteral("50"));

    EXPECT_TRUE(d.PopCheck()->isChecked());
    EXPECT_TRUE(d.PasswordEdit()->isEnabled());
    EXPECT_FALSE(d.LimitTimeCheck()->isChecked());
    EXPECT_FALSE(d.IntervalEdit()->isEnabled());
    EXPECT_TRUE(d.CountEdit()->isEnabled());
    EXPECT_TRUE(d.PictureSizeBox()->isEnabled());
    // Unchecking POP disables its server, user and password fields together.
    d.PopCheck()->setChecked(false);
    for (QLineEdit* e : {d.PopServerEdit(), d.UserEdit(), d.PasswordEdit()}) EXPECT_FALSE(e->isEnabled());
    d.LimitTimeCheck()->setChecked(true);
    EXPECT_TRUE(d.IntervalEdit()->isEnabled());
    d.LimitCountCheck()->setChecked(false);
    EXPECT_FALSE(d.CountEdit()->isEnabled());
    d.ResizeCheck()->setChecked(false);
    EXPECT_FALSE(d.PictureSizeBox()->isEnabled());

    // A hand-edited picture size is shown as the nearest item.
    g_Settings.PICPER = 55;
    // OnInitDialog reads g_Settings into the controls again, so PICPER 55 shows as 60 and 0 shows
    // as the smallest item, 10.
    d.OnInitDialog();
    EXPECT_EQ(d.PictureSizeBox()->currentText(), QStringLiteral("60"));
    g_Settings.PICPER = 0;
    d.OnInitDialog();
    EXPECT_EQ(d.PictureSizeBox()->currentText(), QStringLiteral("10"));
}

TEST_F(MailDlgTest, ARefusalKeepsTheDialogOpenWithTheFieldFocusedAndWritesNothing) {
    CMailDlg& d = Dialog();
    // Both length cases come to 128 bytes (128 ASCII characters, or 64 two-byte kanji) and are
    // refused, while 127 characters are accepted when saving. The CR LF message ends with the
    // field's key in brackets. Interval 0 is refused even though its limit is switched off.
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<QWidget*()> field;
        std::string message;
    } cases[] = {
        {"SMTP server of 128 characters", [&] { d.SmtpEdit()->setText(QString(128, QLatin1Char('s'))); },
         [&] { return d.SmtpEdit(); }, Mb("SMTP Serverを128文字以内で設定してください。")},
        {"subject of 64 kanji", [&] { d.SubjectEdit()->setText(QString(64, QChar(0x6F22))); },
         [&] { return d.SubjectEdit(); }, Mb("件名を128文字以内で設定してください。")},
        {"CR LF in the subject", [&] { d.SubjectEdit()->setText(QStringLiteral("hi\r\nBcc: x@example.test")); },
         [&] { return d.SubjectEdit(); }, Mb("メール設定に改行文字が含まれています。") + " [SUBJECT]"},
        {"interval 0 with the limit off", [&] { d.IntervalEdit()->setText(QStringLiteral("0")); },
         [&] { return d.IntervalEdit(); }, Mb("送信間隔の制限値が不正です（1秒以上を設定してください）")},
        {"count abc", [&] { d.CountEdit()->setText(QStringLiteral("abc")); }, [&] { return d.CountEdit(); },
         Mb("送信回数の制限値が不正です（1回以上を設定してください）")},
    };
    for (const auto& c : cases) {
        // OnInitDialog restores every field before each case, so only one field is wrong at a
        // time.
        d.OnInitDialog();
        c.change();
        m_modals.Clear();
        // OK runs the checks. Each refusal shows one critical box, keeps the dialog open and
        // writes no settings file.
        d.OkButton()->click();
        ASSERT_EQ(m_modals.Texts(), QStringList{QStr(c.message)}) << c.what;
        EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical) << c.what;
        EXPECT_TRUE(d.isVisible()) << c.what;
        if (c.field()->isEnabled()) {  // a switched-off limit is refused too, and cannot take the focus
            EXPECT_EQ(d.focusWidget(), c.field()) << c.what;
        }
        EXPECT_FALSE(IniWritten()) << c.what;
    }
    // The test button refuses the same way and starts no mail.
    d.SubjectEdit()->setText(QStringLiteral("a\nb"));
    m_modals.Clear();
    d.TestButton()->click();
    EXPECT_EQ(m_modals.Texts().size(), 1);
    EXPECT_FALSE(d.TestMailRunning());
    EXPECT_FALSE(IniWritten());
}

TEST_F(MailDlgTest, SettingStoresTheFieldsAndWritesThePasswordProtected) {
    CMailDlg& d = Dialog();
    d.SmtpEdit()->setText(QString(127, QLatin1Char('s')));
    d.PasswordEdit()->setText(QStringLiteral("new-secret"));
    // Index 5 of the size list is saved as PICPER=50 and shown as 50 after the reload below.
    d.PictureSizeBox()->setCurrentIndex(5);
    d.LimitTimeCheck()->setChecked(true);
    d.IntervalEdit()->setText(QStringLiteral("30"));
    d.OkButton()->click();
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(g_Settings.SMTPSVR, std::string(127, 's'));
    // The in-memory snapshot holds the plain password. The file holds only a form beginning
    // {KVP1}, and the plain text never appears in it.
    EXPECT_EQ(SettingsSnapshot()->PSW, "new-secret");
    const std::string ini = Ini();
    // Each setting is written as KEY=value followed by CRLF.
    EXPECT_NE(ini.find("SMTPSVR=" + std::string(127, 's') + "\r\n"), std::string::npos);
    EXPECT_NE(ini.find("PICPER=50\r\n"), std::string::npos);
    EXPECT_NE(ini.find("LIMTIMENA=1\r\n"), std::string::npos);
    EXPECT_NE(ini.find("LIMTIM=30\r\n"), std::string::npos);
    EXPECT_NE(ini.find("PSW={KVP1}"), std::string::npos);
    EXPECT_EQ(ini.find("new-secret"), std::string::npos);

    // Opened again, it shows what was saved.
    CConfig().Load();
    CMailDlg& again = Dialog();
    EXPECT_EQ(again.PictureSizeBox()->currentText(), QStringLiteral("50"));
    EXPECT_EQ(again.PasswordEdit()->text(), QStringLiteral("new-secret"));
}

TEST_F(MailDlgTest, ASentTestMailSaysSoAndLeavesTheDialogOpen) {
    Aiosmtpd server;
    // Output holds the server's log if it failed to start.
    ASSERT_TRUE(server.Ready()) << server.process.Output();
    MailClientOptions options;
    options.smtpPort = server.port;
    CMailDlg& d = Dialog(options);
    d.PopCheck()->setChecked(false);
    d.SubjectEdit()->setText(QStringLiteral("station test"));
    // The test mail runs on a worker. The wait spins the event loop until the button is enabled
    // again and the result box has appeared.
    d.TestButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.TestButton()->isEnabled() && !m_modals.Boxes().empty(); }, 10000));
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("テストメールを送信しました。")});
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Information);
    EXPECT_TRUE(d.isVisible());
    // aiosmtpd prints the message it receives, so this line shows the mail arrived with the typed
    // subject.
    EXPECT_TRUE(server.process.WaitLine([](const std::string& line) { return line == "Subject: station test"; }))
        << server.process.Output();
    // The test button saves the settings first, so the unchecked POP box is in the file as
    // POPEBL=0.
    EXPECT_NE(Ini().find("POPEBL=0\r\n"), std::string::npos);
}

TEST_F(MailDlgTest, AFailedTestMailKeepsTheSettingsAndTheDialogUsable) {
    // Binding a listener and closing it gives a port nobody listens on, so the connect fails
    // quickly.
    std::uint16_t closedPort = 0;
    {
        LoopbackListener gone;
        closedPort = gone.Port();
    }
    MailClientOptions options;
    options.smtpPort = closedPort;
    CMailDlg& d = Dialog(options);
    d.PopCheck()->setChecked(false);
    d.SubjectEdit()->setText(QStringLiteral("test subject"));
    d.TestButton()->click();
    // Checked straight after the click, before the mail has had time to fail.
    EXPECT_TRUE(IniWritten()) << "stored before the mail is sent";
    EXPECT_NE(Ini().find("SUBJECT=test subject\r\n"), std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.TestButton()->isEnabled() && !m_modals.Boxes().empty(); }, 10000));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("SMTPサーバーに接続できませんでした。\nSMTPサーバーアドレス、または、DNSサーバーの設定を確認してください")});
}

TEST_F(MailDlgTest, TheWindowStaysUsableWhileTheServerKeepsTheTestMailWaiting) {
    // The listener accepts but never greets, so without a wake-up the mail would wait for the 30 s
    // timeout.
    LoopbackListener silent;
    MailClientOptions options;
    options.smtpPort = silent.Port();
    options.timeout = std::chrono::seconds(30);
    CMailDlg& d = Dialog(options);
    d.PopCheck()->setChecked(false);
    d.TestButton()->click();
    // While the mail runs, the test button is disabled, so a second mail cannot be started.
    EXPECT_TRUE(d.TestMailRunning());
    EXPECT_FALSE(d.TestButton()->isEnabled());
    // The window goes on taking input meanwhile.
    QTest::keyClicks(d.SubjectEdit(), QStringLiteral("x"));
    EXPECT_TRUE(d.SubjectEdit()->text().endsWith(QLatin1Char('x')));
    // Closing it wakes the waiting mail instead of waiting 30 s.
    const auto begin = std::chrono::steady_clock::now();
    // Closing and destroying the dialog must finish within 10 s, well under the 30 s timeout.
    d.CloseButton()->click();
    m_dlg.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    QTest::qWait(50);  // the posted result finds no dialog
}
