// The option dialog as the operator uses it: what it shows, the refusals of its pages
// (the page selected, the field focused, nothing written) and the save.

#include "app/widgets/OptionDlg.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/OptionAnaDlg.h"
#include "app/widgets/OptionDirDlg.h"
#include "app/widgets/OptionNetDlg.h"
#include "app/widgets/OptionOPDlg.h"
#include "app/widgets/QtText.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/CommandIds.h"
#include "ui/MainFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// In each test, no settings file exists, so Load gives the defaults, and HOMED points at a fresh
// temporary folder. The dialog is initialised and shown. m_modals collects the boxes and file
// dialogs the dialog raises, so OnOK returns with them recorded.
class OptionDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unlink(CConfig::SettingsPath().c_str());
        CConfig().Load();  // no file: the built-in defaults
        m_home = testenv::MakeTempDir("opt-home");
        // A real temporary folder as home keeps the directory page's stored value usable on OnOK
        // and gives the tests a place to build paths.
        g_Settings.HOMED = m_home;
        m_dlg = std::make_unique<COptionDlg>();
        // OnInitDialog is called explicitly to load the current settings into the fields before
        // the dialog is shown.
        m_dlg->OnInitDialog();
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    void TearDown() override {
        m_dlg.reset();
        ::unlink(CConfig::SettingsPath().c_str());
    }

    // SetUp deletes the file, so its existence means some OnOK saved the settings.
    static bool IniWritten() { return testenv::FileExists(CConfig::SettingsPath()); }
    static std::string Ini() { return testenv::ReadFile(CConfig::SettingsPath()); }

    ModalCatcher m_modals;
    std::string m_home;
    std::unique_ptr<COptionDlg> m_dlg;
};

}  // namespace

TEST_F(OptionDlgTest, ShowsTheSettingsWithTheEnablingRules) {
    // These settings are changed before OnInitDialog runs again, so the fields reload from them.
    g_Settings.BCODE = 7;
    g_Settings.BNAME = Mb("本社");
    g_Settings.RECMODE = 1;
    g_Settings.ARECMODE = 0;
    g_Settings.SCROLLVIEW = 0;
    // A stored 40 is not among the month box's choices, and the box shows 12 instead.
    g_Settings.LSMONTH = 40;  // hand-edited
    // EVFLAG 2 has bit 0 clear, so the marks check box comes up unchecked.
    g_Settings.EVFLAG = 2;
    m_dlg->OnInitDialog();
    COptionDlg& d = *m_dlg;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Option"));
    EXPECT_EQ(d.Tabs()->count(), 4);
    EXPECT_EQ(d.Tabs()->tabText(1), QU8("アナログ＆USBカメラ"));
    EXPECT_EQ(d.Tabs()->currentIndex(), 0);
    // BCODE 7 is shown padded to four digits, in a field the operator cannot edit.
    EXPECT_EQ(d.CodeEdit()->text(), QStringLiteral("0007"));
    EXPECT_TRUE(d.CodeEdit()->isReadOnly());
    EXPECT_EQ(d.SiteNameEdit()->text(), QU8("本社"));

    COptionNetDlg& net = *d.NetPage();
    // FRAMERATE was not set here, so 10 is the built-in default.
    EXPECT_EQ(net.FrameRateEdit()->text(), QStringLiteral("10"));
    // Network mode 1 enables the record rate. The pre-event field is enabled only in mode 2, and
    // mode 0 disables the record rate again.
    EXPECT_TRUE(net.RecordRadio(1)->isChecked());
    EXPECT_TRUE(net.RecordRateEdit()->isEnabled());
    EXPECT_FALSE(net.PreEdit()->isEnabled());
    net.RecordRadio(2)->setChecked(true);
    EXPECT_TRUE(net.PreEdit()->isEnabled());
    EXPECT_TRUE(net.SensitivityEdit()->isEnabled());
    net.RecordRadio(0)->setChecked(true);
    EXPECT_FALSE(net.RecordRateEdit()->isEnabled());

    COptionAnaDlg& ana = *d.AnaPage();
    // Analog mode 0 disables the record rate, quality and date fields. Mode 1 enables quality and
    // date but still not the pre-event field.
    EXPECT_FALSE(ana.RecordRateEdit()->isEnabled());
    EXPECT_FALSE(ana.QualityEdit()->isEnabled());
    EXPECT_FALSE(ana.DateCheck()->isEnabled());
    ana.RecordRadio(1)->setChecked(true);
    EXPECT_TRUE(ana.QualityEdit()->isEnabled());
    EXPECT_TRUE(ana.DateCheck()->isEnabled());
    EXPECT_FALSE(ana.PreEdit()->isEnabled());

    EXPECT_EQ(d.DirPage()->HomeEdit(0)->text(), QStr(m_home));
    EXPECT_EQ(d.DirPage()->DiskLimitEdit()->text(), QStringLiteral("90"));

    COptionOPDlg& op = *d.OpPage();
    EXPECT_EQ(op.LogMonthsBox()->currentText(), QStringLiteral("12"));
    EXPECT_FALSE(op.MarksCheck()->isChecked());
    // With SCROLLVIEW 0 the scroll interval is disabled until the scroll box is checked.
    EXPECT_FALSE(op.ScrollIntervalEdit()->isEnabled());
    op.ScrollCheck()->setChecked(true);
    EXPECT_TRUE(op.ScrollIntervalEdit()->isEnabled());
}

TEST_F(OptionDlgTest, ARefusalShowsItsPageAndFieldAndWritesNothing) {
    COptionDlg& d = *m_dlg;
    // tab is the page index expected to be selected after the refusal, and field returns the
    // widget expected to have focus. Both are functions or plain values checked after OnOK.
    struct Case {
        const char* what;
        std::function<void()> change;
        int tab;
        std::function<QWidget*()> field;
        const char* message;
    } cases[] = {
        {"site name of 129 bytes", [&] { d.SiteNameEdit()->setText(QString(129, QLatin1Char('a'))); }, 0,
         [&] { return d.SiteNameEdit(); }, "拠点名称が不正です。（1～128）"},
        {"site name of 65 kanji", [&] { d.SiteNameEdit()->setText(QString(65, QChar(0x6F22))); }, 0,
         [&] { return d.SiteNameEdit(); }, "拠点名称が不正です。（1～128）"},
        {"empty site name", [&] { d.SiteNameEdit()->clear(); }, 0, [&] { return d.SiteNameEdit(); },
         "拠点名称が不正です。（1～128）"},
        {"frame rate 0", [&] { d.NetPage()->FrameRateEdit()->setText(QStringLiteral("0")); }, 0,
         [&] { return d.NetPage()->FrameRateEdit(); }, "表示フレームレートが不正です。(1 ～ )"},
        {"analog frame rate abc", [&] { d.AnaPage()->FrameRateEdit()->setText(QStringLiteral("abc")); }, 1,
         [&] { return d.AnaPage()->FrameRateEdit(); }, "表示フレームレートが不正です。(1 fps以上)"},
        {"frame rate 1001", [&] { d.NetPage()->FrameRateEdit()->setText(QStringLiteral("1001")); }, 0,
         [&] { return d.NetPage()->FrameRateEdit(); }, "表示フレームレートが不正です。(1 ～ 1000)"},
        {"analog record rate 0", [&] {
             // The record rate is checked only in an enabled mode, so radio 1 is selected before
             // the rate is typed.
             d.AnaPage()->RecordRadio(1)->setChecked(true);
             d.AnaPage()->RecordRateEdit()->setText(QStringLiteral("0"));
         }, 1,
         [&] { return d.AnaPage()->RecordRateEdit(); }, "録画フレームレートが不正です。(1 fps以上)"},
        {"analog record rate 1001", [&] {
             d.AnaPage()->RecordRadio(1)->setChecked(true);
             d.AnaPage()->RecordRateEdit()->setText(QStringLiteral("1001"));
         }, 1,
         [&] { return d.AnaPage()->RecordRateEdit(); }, "録画フレームレートが不正です。(1 ～ 1000 fps)"},
        {"quality 101", [&] {
             // Quality is checked in analog mode 2 here.
             d.AnaPage()->RecordRadio(2)->setChecked(true);
             d.AnaPage()->QualityEdit()->setText(QStringLiteral("101"));
         }, 1,
         [&] { return d.AnaPage()->QualityEdit(); }, "保存画質が不正です。(1 ～ 100 %)"},
        {"relative home 1", [&] { d.DirPage()->HomeEdit(0)->setText(QStringLiteral("rec")); }, 2,
         [&] { return d.DirPage()->HomeEdit(0); }, "ホームディレクトリ1が不正です。(/ で始まる絶対パスを指定してください)"},
        {"home 1 of 2 bytes", [&] { d.DirPage()->HomeEdit(0)->setText(QStringLiteral("/r")); }, 2,
         [&] { return d.DirPage()->HomeEdit(0); }, "ホームディレクトリ1が不正です。(3 ～ 255)"},
        {"mirror 1 the home", [&] { d.DirPage()->MirrorEdit(0)->setText(QStr(m_home + "/")); }, 2,
         [&] { return d.DirPage()->MirrorEdit(0); }, "ミラーディレクトリ1が不正です。(ホームディレクトリと同じフォルダです)"},
        {"disk limit 91", [&] { d.DirPage()->DiskLimitEdit()->setText(QStringLiteral("91")); }, 2,
         [&] { return d.DirPage()->DiskLimitEdit(); }, "最大使用ディスク容量が不正です。(10 ～ 90)"},
        {"days -1", [&] { d.DirPage()->DayLimitEdit()->setText(QStringLiteral("-1")); }, 2,
         [&] { return d.DirPage()->DayLimitEdit(); }, "最大保存日数が不正です。(1 ～ 365)"},
        {"scroll interval 61 with scrolling on", [&] {
             // The interval is typed with scrolling on, so the refusal cannot depend on the scroll
             // box's state.
             d.OpPage()->ScrollCheck()->setChecked(true);
             d.OpPage()->ScrollIntervalEdit()->setText(QStringLiteral("61"));
         }, 3, [&] { return d.OpPage()->ScrollIntervalEdit(); }, "スクロール間隔が不正です。(1 ～ 60秒)"},
    };
    for (const Case& c : cases) {
        // Each case first reloads the fields, undoing the previous case's change, and clears the
        // catcher. OnOK must then raise exactly one critical box, keep the dialog open and
        // unaccepted, select the page, focus the field and write no file.
        d.OnInitDialog();
        c.change();
        m_modals.Clear();
        d.OnOK();
        ASSERT_EQ(m_modals.Texts(), QStringList{QU8(c.message)}) << c.what;
        EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical) << c.what;
        EXPECT_EQ(m_modals.Boxes()[0].title, QStringLiteral("Vesk Kavorn v2.08")) << c.what;
        EXPECT_TRUE(d.isVisible()) << c.what;
        EXPECT_NE(d.result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(d.Tabs()->currentIndex(), c.tab) << c.what;
        EXPECT_EQ(d.focusWidget(), c.field()) << c.what;
        EXPECT_FALSE(IniWritten()) << c.what;
    }
}

// The interval is range-checked even though its field is disabled while scrolling is off.
TEST_F(OptionDlgTest, AScrollIntervalOutOfRangeIsRefusedWhileScrollingIsOffToo) {
    COptionOPDlg& op = *m_dlg->OpPage();
    EXPECT_FALSE(op.ScrollCheck()->isChecked());
    op.ScrollIntervalEdit()->setText(QStringLiteral("0"));
    m_dlg->OnOK();
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("スクロール間隔が不正です。(1 ～ 60秒)")});
    EXPECT_EQ(m_dlg->Tabs()->currentIndex(), 3);
    EXPECT_FALSE(IniWritten());
}

TEST_F(OptionDlgTest, SettingStoresEveryPageAndWritesTheFile) {
    COptionDlg& d = *m_dlg;
    // 128 is the top of the allowed 1 to 128 range.
    const std::string site = std::string(126, 'S') + Mb("局");  // 128 bytes, a double-byte character last
    d.SiteNameEdit()->setText(QStr(site));
    d.NetPage()->FrameRateEdit()->setText(QStringLiteral("1000"));
    d.NetPage()->RecordRadio(2)->setChecked(true);
    // 0 is the bottom of the sensitivity range and is accepted.
    d.NetPage()->SensitivityEdit()->setText(QStringLiteral("0"));
    d.AnaPage()->RecordRadio(1)->setChecked(true);
    d.AnaPage()->QualityEdit()->setText(QStringLiteral("100"));
    d.AnaPage()->DateCheck()->setChecked(false);
    // The trailing slash is dropped when the path is stored, and the missing folder is made.
    d.DirPage()->HomeEdit(0)->setText(QStr(m_home + "/new/folder/"));
    d.DirPage()->MirrorEdit(1)->setText(QStr(m_home + "/mirror2"));
    d.DirPage()->DayLimitEdit()->setText(QStringLiteral("365"));
    d.OpPage()->MarksCheck()->setChecked(false);
    // Index 5 of the month box is stored as LSMONTH 6.
    d.OpPage()->LogMonthsBox()->setCurrentIndex(5);
    // Unchecking the CPU box stores DCPURATE 0.
    d.OpPage()->CpuCheck()->setChecked(false);
    d.OnOK();
    // Any unexpected box texts are joined into the failure message so a refusal can be read.
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(d.result(), QDialog::Accepted);

    const SettingsState& s = g_Settings;
    EXPECT_EQ(s.BNAME, site);
    EXPECT_EQ(s.FRAMERATE, 1000);
    EXPECT_EQ(s.RECMODE, 2);
    EXPECT_EQ(s.N_MSENSPER, 0);
    EXPECT_EQ(s.ARECMODE, 1);
    EXPECT_EQ(s.JPEGQUA, 100);
    // Unchecking the date box stores INTIME 0.
    EXPECT_EQ(s.INTIME, 0);
    EXPECT_EQ(s.HOMED, m_home + "/new/folder");
    EXPECT_TRUE(testenv::FileExists(m_home + "/new/folder"));
    EXPECT_EQ(s.MIRRORD2, m_home + "/mirror2");
    EXPECT_EQ(s.LIMITD, 365);
    EXPECT_EQ(s.EVFLAG & 1, 0);
    EXPECT_EQ(s.LSMONTH, 6);
    EXPECT_EQ(s.DCPURATE, 0);
    EXPECT_EQ(SettingsSnapshot()->HOMED, s.HOMED);  // the workers see it

    const std::string ini = Ini();
    // Each key must appear as a whole line ending in CR LF. The network mode 2 appears under both
    // N_RECMODE and RECMODE.
    for (const std::string& line : {"BNAME=" + site, "FRAMERATE=1000"s, "N_RECMODE=2"s, "RECMODE=2"s, "JPEGQUA=100"s,
                                    "HOMED=" + m_home + "/new/folder", "LIMITD=365"s, "LSMONTH=6"s, "EVFLAG=0"s})
        EXPECT_NE(ini.find(line + "\r\n"), std::string::npos) << line;

    // Read back whole, the double-byte character at the end included.
    CConfig().Load();
    EXPECT_EQ(g_Settings.BNAME, site);
    EXPECT_EQ(g_Settings.HOMED, m_home + "/new/folder");
}

TEST_F(OptionDlgTest, EachBrowseButtonPutsTheChosenFolderIntoItsOwnEdit) {
    COptionDirDlg& page = *m_dlg->DirPage();
    QLineEdit* const edits[6] = {page.HomeEdit(0),   page.HomeEdit(1),   page.HomeEdit(2),
                                 page.MirrorEdit(0), page.MirrorEdit(1), page.MirrorEdit(2)};
    QPushButton* const buttons[6] = {page.HomeBrowse(0),   page.HomeBrowse(1),   page.HomeBrowse(2),
                                     page.MirrorBrowse(0), page.MirrorBrowse(1), page.MirrorBrowse(2)};
    for (int i = 0; i < 6; ++i) {
        // All six edits are reset each round, so only the clicked button's edit may change.
        for (QLineEdit* e : edits) e->setText(QStringLiteral("before"));
        const std::string chosen = testenv::MakeTempDir("browse" + std::to_string(i));
        // The next file dialog returns this folder as the choice.
        m_modals.AnswerFileDialogs(QString::fromStdString(chosen));
        buttons[i]->click();
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(edits[j]->text(), j == i ? QString::fromStdString(chosen) : QStringLiteral("before")) << i << " " << j;
    }
    m_modals.AnswerFileDialogs({});  // cancelled: the edit keeps its text
    buttons[0]->click();
    EXPECT_EQ(edits[0]->text(), QStringLiteral("before"));
    // Six browse clicks plus the cancelled one make 7 file dialogs in total.
    EXPECT_EQ(m_modals.FileDialogs(), 7);
    EXPECT_FALSE(IniWritten());
}

// Folders are made once the settings are stored: never for a refused 設定 or a Cancel.
TEST_F(OptionDlgTest, TypedFoldersAreMadeOnlyWhenEveryPagePassedAndTheSettingsAreStored) {
    COptionDlg& d = *m_dlg;
    const std::string home = m_home + "/typed/home";
    const std::string mirror = m_home + "/typed/mirror";
    d.DirPage()->HomeEdit(0)->setText(QStr(home));
    d.DirPage()->MirrorEdit(0)->setText(QStr(mirror));
    // 91 is refused on the directory page after both folders were typed, so neither may be made
    // yet.
    d.DirPage()->DiskLimitEdit()->setText(QStringLiteral("91"));
    d.OnOK();
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("最大使用ディスク容量が不正です。(10 ～ 90)")});
    EXPECT_FALSE(testenv::FileExists(m_home + "/typed")) << "made for a refused 設定";

    d.DirPage()->DiskLimitEdit()->setText(QStringLiteral("90"));
    // The directory page now passes, but the operation page refuses 0. The folders must wait until
    // every page has passed.
    d.OpPage()->ScrollIntervalEdit()->setText(QStringLiteral("0"));  // a later page refuses
    d.OnOK();
    EXPECT_EQ(d.Tabs()->currentIndex(), 3);
    EXPECT_FALSE(testenv::FileExists(m_home + "/typed")) << "made before the last page passed";
    d.reject();
    EXPECT_FALSE(testenv::FileExists(m_home + "/typed")) << "made for a cancelled dialog";

    // Reloading restores the stored disk limit and interval, and the folders are typed again for a
    // clean save.
    d.OnInitDialog();
    d.DirPage()->HomeEdit(0)->setText(QStr(home));
    d.DirPage()->MirrorEdit(0)->setText(QStr(mirror));
    m_modals.Clear();
    d.OnOK();
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::is_directory(home));
    EXPECT_TRUE(std::filesystem::is_directory(mirror));
    EXPECT_NE(Ini().find("HOMED=" + home + "\r\n"), std::string::npos);
}

// A folder whose name CP932 cannot hold is shown as named, can be typed and chosen, and
// is kept in Kavorn.ini with its other characters as user-defined ones.
TEST_F(OptionDlgTest, FoldersWhoseNamesTheCodePageCannotHoldCanBeTypedChosenAndKept) {
    COptionDirDlg& page = *m_dlg->DirPage();
    const std::string cafe = m_home + "/caf\xc3\xa9";  // "café": no CP932 form
    // FromFsName gives a different stored form for a name that has no CP932 form.
    const std::string stored = TextCodec::FromFsName(cafe);
    ASSERT_NE(stored, cafe);

    // Typed (and missing): made at 設定, stored in the escaped form.
    page.HomeEdit(0)->setText(QString::fromUtf8(cafe + "/rec"));
    m_dlg->OnOK();
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(g_Settings.HOMED, stored + "/rec");
    EXPECT_TRUE(std::filesystem::is_directory(cafe + "/rec"));
    EXPECT_NE(Ini().find("HOMED=" + stored + "/rec\r\n"), std::string::npos);
    CConfig().Load();
    // ToFsName turns the stored form back into the file-system name.
    EXPECT_EQ(TextCodec::ToFsName(g_Settings.HOMED), cafe + "/rec");

    // Shown as the file system names it, and chosen with the browse button.
    m_dlg->OnInitDialog();
    EXPECT_EQ(page.HomeEdit(0)->text(), QString::fromUtf8(cafe + "/rec"));
    m_modals.AnswerFileDialogs(QString::fromUtf8(cafe));
    // The second mirror button fills MIRRORD2, which is stored in the same escaped form.
    page.MirrorBrowse(1)->click();
    EXPECT_EQ(page.MirrorEdit(1)->text(), QString::fromUtf8(cafe));
    m_dlg->OnOK();
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(g_Settings.MIRRORD2, stored);

    // A stored name that is no UTF-8 cannot be shown exactly, but comes back unchanged.
    const std::string latin1 = m_home + "/caf\xe9";
    ASSERT_TRUE(std::filesystem::create_directory(latin1));
    // HOMED2 is set directly, so OnInitDialog shows it and OnOK stores it back. The round trip
    // through ToFsName must yield the original bytes.
    g_Settings.HOMED2 = TextCodec::FromFsName(latin1);
    m_dlg->OnInitDialog();
    m_dlg->OnOK();
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(TextCodec::ToFsName(g_Settings.HOMED2), latin1);
}

TEST_F(OptionDlgTest, EscDoesNothingAndEnterSets) {
    // Escape leaves the dialog open. Return in a line edit reaches the dialog's set action, which
    // accepts the dialog and saves the file.
    QTest::keyClick(m_dlg->SiteNameEdit(), Qt::Key_Escape);
    EXPECT_TRUE(m_dlg->isVisible());
    m_dlg->NetPage()->FrameRateEdit()->setText(QStringLiteral("7"));
    QTest::keyClick(m_dlg->SiteNameEdit(), Qt::Key_Return);
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_NE(Ini().find("FRAMERATE=7\r\n"), std::string::npos);
}

TEST_F(OptionDlgTest, AfterAFailedSetAndCancelWhatPassedStaysInEffectUnsaved) {
    COptionDlg& d = *m_dlg;
    d.SiteNameEdit()->setText(QU8("支店"));
    d.NetPage()->FrameRateEdit()->setText(QStringLiteral("25"));
    // The sensitivity field on the analog page refuses 101. The site name and frame rate, checked
    // before it, have already been applied to g_Settings and to the workers' snapshot, yet after
    // the cancel no file is written.
    d.AnaPage()->SensitivityEdit()->setText(QStringLiteral("101"));
    d.OnOK();
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("感度が不正です。(0 ～ 100 %)")});
    d.reject();
    EXPECT_EQ(g_Settings.BNAME, Mb("支店"));
    EXPECT_EQ(g_Settings.FRAMERATE, 25);
    EXPECT_EQ(SettingsSnapshot()->FRAMERATE, 25);
    EXPECT_FALSE(IniWritten());
}

TEST_F(OptionDlgTest, TheMainFramesOptionCommandRunsItAndThenResetsTheTitle) {
    // This test drives the dialog through the main frame, so the fixture's dialog is dropped.
    // InstallTarget lets the frame's command build a COptionDlg.
    m_dlg.reset();
    COptionDlg::InstallTarget();
    // With DCPURATE 1 the title carries a CPU suffix. Turning the check off in the dialog must
    // make the frame reset the title without it.
    g_Settings.DCPURATE = 1;
    {
        CMainFrame frame;
        frame.setWindowTitle(QStringLiteral("Vesk Kavorn v2.08 / CPU: 5%"));
        OnModalDialog<COptionDlg>([](COptionDlg& dlg) {
            dlg.OpPage()->CpuCheck()->setChecked(false);
            dlg.OnOK();
        });
        frame.OnCommand(Cmd::ID_SET_OPTION);
        EXPECT_EQ(frame.windowTitle(), QStringLiteral("Vesk Kavorn v2.08"));
    }
    // The target is removed only after the frame inside the block has been destroyed.
    COptionDlg::RemoveTarget();
    EXPECT_EQ(g_Settings.DCPURATE, 0);
    EXPECT_NE(Ini().find("DCPURATE=0\r\n"), std::string::npos);
}
