// The FTP page of the left bar with the real server on loopback: the accounts it loads,
// RECFTP at start, rows per logged-in user, the switch of the main window, the stop
// when it goes; and the account dialogs saving users.dat.

#include "servers/widgets/FtpCtlBar.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "platform/ProgramDir.h"
#include "servers/FTPServer.h"
#include "servers/RawFtpClient.h"
#include "servers/widgets/FTPUserDlg.h"
#include "servers/widgets/FTPUserListDlg.h"
#include "support/TestEnvironment.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/CommandIds.h"
#include "ui/MainFrame.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

using ftptest::RawFtpClient;

namespace {

CUser Account(const std::string& name, const std::string& password, const std::string& home) {
    CUser u;
    u.name = name;
    u.password = password;
    u.homeDir = home;
    return u;
}

bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    return done();
}

// A tooltip's text as Qt shows it: rich text when it looks like rich text, else as it is.
QString ToolTipAsShown(const QWidget* widget) {
    const QString tip = widget->toolTip();
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
}

QStringList Rows(const QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(0);
    return rows;
}

class FtpCtlBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(CConfig::SettingsPath());
        std::remove(ProgramDir::FsJoin("users.dat").c_str());
        g_FrameTargets = {};
        CConfig().Load();
        m_home = testenv::MakeTempDir("ftphome");
        theFtpServer->Users().SetData({});  // the bar loads the file into an emptied store
        CFTPUserManager writer;              // users.dat as an earlier run left it
        writer.SetData({Account("cam1", "pw", m_home), Account("gate", "pw2", m_home)});
    }
    void TearDown() override {
        m_frame.reset();
        m_bar.reset();
        theFtpServer->Stop();
        g_FrameTargets = {};
        std::filesystem::remove(CConfig::SettingsPath());
    }
    CFtpCtlBar& Bar() {
        if (!m_bar) m_bar = std::make_unique<CFtpCtlBar>();
        return *m_bar;
    }
    // The accounts of users.dat as a new store reads them.
    static std::vector<CUser> Stored() {
        CFTPUserManager store;
        store.SerializeFile(false);
        std::vector<CUser> users;
        store.GetData(users);
        return users;
    }

    std::string m_home;
    ModalCatcher m_modals;
    std::unique_ptr<CFtpCtlBar> m_bar;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace

TEST_F(FtpCtlBarTest, LoadsTheAccountsAndStaysOffUnlessRecftp) {
    CFtpCtlBar& bar = Bar();
    ASSERT_EQ(bar.Accounts().size(), 2u);
    EXPECT_EQ(bar.Accounts()[1].name, "gate");
    EXPECT_EQ(bar.Accounts()[1].password, "pw2");
    EXPECT_EQ(theFtpServer->IsActive(), 0);
    bar.OnTimer();
    EXPECT_EQ(bar.CountLabel()->text(), QStringLiteral("0"));
    EXPECT_TRUE(static_cast<bool>(g_FrameTargets.startFtpServer));
    EXPECT_TRUE(static_cast<bool>(g_FrameTargets.ftpUserListDlg));
}

TEST_F(FtpCtlBarTest, RowsFollowTheLoggedInUsersAndClearOnStop) {
    g_Settings.RECFTP = 1;
    CFtpCtlBar& bar = Bar();
    ASSERT_EQ(theFtpServer->IsActive(), 1);
    const std::uint16_t port = theFtpServer->Port();
    const QString started = QStringLiteral("FTP Server started on port %1").arg(port);
    ASSERT_TRUE(WaitUntil([&] { return ToolTipAsShown(bar.StatusLine()) == started; }));
    bar.resize(400, 400);  // wide enough for the line
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_EQ(bar.StatusLine()->text(), started);

    RawFtpClient a(port), b(port), wrong(port);
    a.Reply();
    b.Reply();
    wrong.Reply();
    ASSERT_TRUE(a.LogIn("cam1", "pw"));
    ASSERT_TRUE(b.LogIn("CAM1", "pw"));
    EXPECT_FALSE(wrong.LogIn("gate", "bad"));  // no row without a login
    ASSERT_TRUE(WaitUntil([&] { return bar.ClientList()->topLevelItemCount() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(Rows(bar.ClientList()), QStringList{QStringLiteral("cam1")});
    EXPECT_EQ(bar.ClientList()->topLevelItem(0)->text(1), QStringLiteral("127.0.0.1"));
    bar.OnTimer();
    EXPECT_EQ(bar.CountLabel()->text(), QStringLiteral("3"));

    a.Close();  // the user's other connection keeps the row
    ASSERT_TRUE(WaitUntil([&] { return theFtpServer->Connections() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(bar.ClientList()->topLevelItemCount(), 1);
    b.Close();
    ASSERT_TRUE(WaitUntil([&] { return bar.ClientList()->topLevelItemCount() == 0; }));

    RawFtpClient c(port);
    c.Reply();
    ASSERT_TRUE(c.LogIn("gate", "pw2"));
    ASSERT_TRUE(WaitUntil([&] { return bar.ClientList()->topLevelItemCount() == 1; }));
    g_FrameTargets.stopFtpServer();
    ASSERT_TRUE(WaitUntil([&] { return bar.ClientList()->topLevelItemCount() == 0; }));
    EXPECT_EQ(theFtpServer->Connections(), 0);
    EXPECT_TRUE(c.PeerClosed());
    bar.OnTimer();
    EXPECT_EQ(bar.CountLabel()->text(), QStringLiteral("0"));
}

TEST_F(FtpCtlBarTest, ALongLineIsElidedWithTheWholeLineAsItCameInItsToolTip) {
    g_Settings.RECFTP = 1;
    CFtpCtlBar& bar = Bar();
    bar.resize(250, 400);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QLabel* status = bar.StatusLine();
    // Taken as rich text, 40 nested tables keep the thread laying them out for minutes.
    ASSERT_EQ(status->textFormat(), Qt::PlainText);

    std::string name;
    for (int i = 0; i < 40; ++i) name += "<table><tr><td>";
    name += "X";
    RawFtpClient c(theFtpServer->Port());
    c.Reply();
    c.SendRaw("USER " + name + "\r\n");  // no login needed
    const std::string reply = "331 Password required for " + name;
    ASSERT_EQ(c.Reply(), reply);
    ASSERT_TRUE(WaitUntil([&] { return QStr(theFtpServer->StatusText()).endsWith(QStr(reply)); }));
    const QString whole = QStr(theFtpServer->StatusText());
    // The tooltip shows the whole line, markup as text; the label its start, cut at its
    // end with an ellipsis, within the bar.
    ASSERT_TRUE(WaitUntil([&] { return ToolTipAsShown(status) == whole; }));
    const QString shown = status->text();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
    EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->width());
    EXPECT_LE(status->geometry().right(), bar.width());
    // Laid out as one line of text, and painted.
    EXPECT_LT(status->sizeHint().height(), 2 * status->fontMetrics().height());
    EXPECT_FALSE(bar.grab().isNull());

    // Wider, the label shows more of the line; a short line is shown whole.
    bar.resize(600, 400);
    EXPECT_GT(status->text().size(), shown.size());
    c.SendRaw("USER <b>cam1</b>\r\n");
    ASSERT_EQ(c.Reply(), "331 Password required for <b>cam1</b>");
    ASSERT_TRUE(WaitUntil([&] { return status->text().endsWith(QStringLiteral("<b>cam1</b>")); }));
    EXPECT_EQ(ToolTipAsShown(status), status->text());
}

TEST_F(FtpCtlBarTest, ServerThatCannotListenAtStartLeavesTheSwitchOff) {
    ftptest::PortListener taken;
    FtpServerOptions options = theFtpServer->Options();
    FtpServerOptions busy = options;
    busy.port = taken.port;
    theFtpServer->SetOptions(busy);
    g_Settings.RECFTP = 1;
    m_frame = std::make_unique<CMainFrame>();
    theFtpServer->SetOptions(options);
    EXPECT_EQ(theFtpServer->IsActive(), 0);
    EXPECT_EQ(g_Settings.RECFTP, 0);
    EXPECT_EQ(m_frame->ButtonAction(Cmd::ID_FTP_SWITCH)->text(), QU8("FTP OFF"));
    m_frame->OnCommand(Cmd::ID_FTP_SWITCH);  // now the port is free: it listens
    EXPECT_EQ(theFtpServer->IsActive(), 1);
    EXPECT_EQ(m_frame->ButtonAction(Cmd::ID_FTP_SWITCH)->text(), QU8("FTP ON"));
}

TEST_F(FtpCtlBarTest, DestroyingTheBarStopsTheServerAndItsClients) {
    g_Settings.RECFTP = 1;
    Bar();
    RawFtpClient c(theFtpServer->Port());
    EXPECT_EQ(c.Reply(), "220 Welcome to Sightwarden FTP Server");
    m_bar.reset();
    EXPECT_EQ(theFtpServer->IsActive(), 0);
    EXPECT_EQ(theFtpServer->Connections(), 0);
    EXPECT_TRUE(c.PeerClosed());
    EXPECT_FALSE(static_cast<bool>(g_FrameTargets.startFtpServer));
}

TEST_F(FtpCtlBarTest, TheMainWindowsSwitchStartsAndStopsTheServer) {
    m_frame = std::make_unique<CMainFrame>();
    CMainFrame& f = *m_frame;
    ASSERT_TRUE(f.IsCommandEnabled(Cmd::ID_FTP_SWITCH));
    f.OnCommand(Cmd::ID_FTP_SWITCH);
    EXPECT_EQ(g_Settings.RECFTP, 1);
    EXPECT_EQ(theFtpServer->IsActive(), 1);
    RawFtpClient c(theFtpServer->Port());
    EXPECT_EQ(c.Reply(), "220 Welcome to Sightwarden FTP Server");
    f.OnCommand(Cmd::ID_FTP_SWITCH);
    EXPECT_EQ(g_Settings.RECFTP, 0);
    EXPECT_EQ(theFtpServer->IsActive(), 0);
    EXPECT_TRUE(c.PeerClosed());
    EXPECT_NE(testenv::ReadFile(CConfig::SettingsPath()).find("RECFTP=0"), std::string::npos);
}

TEST_F(FtpCtlBarTest, AccountListAddsEditsAndDeletesIntoUsersDat) {
    const std::string mirror = m_home + "-mirror/made";  // missing: made on OK
    g_Settings.HOMED = m_home + "/";
    g_Settings.MIRRORD = mirror;
    CFtpCtlBar& bar = Bar();
    OnModalDialog<CFTPUserListDlg>([&](CFTPUserListDlg& list) {
        EXPECT_EQ(list.NameField()->text(), QStringLiteral("cam1"));  // the first account shown
        EXPECT_EQ(list.PasswordField()->echoMode(), QLineEdit::Password);
        // A name that is there already, in other letters: refused, the dialog stays.
        OnModalDialog<CFTPUserDlg>([&](CFTPUserDlg& d) {
            EXPECT_EQ(d.HomeEdit()->text(), QStr(m_home + "/"));
            EXPECT_EQ(d.MirrorEdit()->text(), QStr(mirror));
            d.NameEdit()->setText(QStringLiteral("Cam1"));
            d.PasswordEdit()->setText(QStringLiteral("x"));
            d.OnOK();
            EXPECT_TRUE(d.isVisible());
            d.NameEdit()->setText(QStringLiteral("door"));
            d.PasswordEdit()->clear();
            d.OnOK();  // no password
            EXPECT_TRUE(d.isVisible());
            d.PasswordEdit()->setText(QStringLiteral("doorpw"));
            d.OnOK();
        });
        list.OnAdd();
        EXPECT_EQ(list.List()->topLevelItemCount(), 3);
        EXPECT_EQ(list.NameField()->text(), QStringLiteral("door"));
        // Edit keeps the name.
        list.List()->setCurrentItem(list.List()->topLevelItem(1));
        OnModalDialog<CFTPUserDlg>([&](CFTPUserDlg& d) {
            EXPECT_FALSE(d.NameEdit()->isEnabled());
            EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("gate"));
            d.PasswordEdit()->setText(QStringLiteral("newpw"));
            d.OnOK();
        });
        list.OnEdit();
        list.List()->clearSelection();
        list.OnEdit();
        list.OnDelete();
        list.List()->setCurrentItem(list.List()->topLevelItem(0));
        list.OnDelete();
        EXPECT_EQ(list.NameField()->text(), QString());
        list.reject();
    });
    bar.RunUserListDlg(nullptr);
    EXPECT_EQ(m_modals.Texts(), QStringList({QU8("設定されたユーザはすでに存在します。"), QU8("パスワードを入力してください。"),
                                             QU8("編集するユーザを選択してください。"), QU8("削除するユーザを選択してください。")}));
    const std::vector<CUser> users = Stored();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].name, "gate");
    EXPECT_EQ(users[0].password, "newpw");
    EXPECT_EQ(users[1].name, "door");
    EXPECT_EQ(users[1].homeDir, m_home);  // as the folder is stored elsewhere
    EXPECT_EQ(users[1].mirrorDir, mirror);
    EXPECT_TRUE(std::filesystem::is_directory(mirror));
    EXPECT_EQ(users[1].downloadRight + users[1].uploadRight, 2);
    EXPECT_EQ(users[1].deleteRight + users[1].makeDirRight, 0);
    EXPECT_EQ(bar.Accounts(), users);  // the bar's copy and the store stay one
    CUser found;
    EXPECT_EQ(theFtpServer->GetUser("DOOR", found), 1);  // logins see it at once
}

// The account dialog's checks make no folder: a refused mirror and キャンセル leave the
// typed folders unmade. A stored account gets both; a folder that cannot be made then
// is named, and the account stays stored.
TEST_F(FtpCtlBarTest, AccountFoldersAreMadeOnlyOnceTheAccountIsStored) {
    const std::string root = testenv::MakeTempDir("ftpfolders");
    const std::string home = root + "/home/made", mirror = root + "/mirror/made", later = root + "/later";
    auto fill = [&](CFTPUserDlg& d, const QString& mirrorText) {
        d.NameEdit()->setText(QStringLiteral("door"));
        d.PasswordEdit()->setText(QStringLiteral("pw"));
        d.HomeEdit()->setText(QStr(home));
        d.MirrorEdit()->setText(mirrorText);
    };
    OnModalDialog<CFTPUserListDlg>([&](CFTPUserListDlg& list) {
        OnModalDialog<CFTPUserDlg>([&](CFTPUserDlg& d) {
            fill(d, QStringLiteral("relative/m"));
            d.OnOK();
            EXPECT_TRUE(d.isVisible());
            EXPECT_FALSE(std::filesystem::exists(root + "/home"));  // checked before the mirror, not made
            d.MirrorEdit()->setText(QStr(mirror));
            d.reject();
        });
        list.OnAdd();
        EXPECT_EQ(list.List()->topLevelItemCount(), 2);
        EXPECT_FALSE(std::filesystem::exists(root + "/home"));
        EXPECT_FALSE(std::filesystem::exists(root + "/mirror"));
        OnModalDialog<CFTPUserDlg>([&](CFTPUserDlg& d) {
            fill(d, QStr(mirror));
            d.OnOK();
        });
        list.OnAdd();
        EXPECT_TRUE(std::filesystem::is_directory(home));
        EXPECT_TRUE(std::filesystem::is_directory(mirror));
        // A home that passed its check but is taken by a file before the account is stored.
        list.List()->setCurrentItem(list.List()->topLevelItem(2));
        OnModalDialog<CFTPUserDlg>([&](CFTPUserDlg& d) {
            d.HomeEdit()->setText(QStr(later));
            d.OnOK();
            EXPECT_FALSE(d.isVisible());
            testenv::WriteFile(later, "x");
        });
        list.OnEdit();
        list.reject();
    });
    Bar().RunUserListDlg(nullptr);
    EXPECT_EQ(m_modals.Texts(),
              QStringList({QU8("ミラーディレクトリを正しく入力してください。"), QU8("ホームディレクトリを作成できませんでした。")}));
    const std::vector<CUser> users = Stored();
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[2].name, "door");
    EXPECT_EQ(users[2].homeDir, later);
    EXPECT_EQ(users[2].mirrorDir, mirror);
    testenv::RemoveTree(root);
}
