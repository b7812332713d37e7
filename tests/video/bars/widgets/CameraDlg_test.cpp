/*
 * Tests the network-camera settings dialog and the schedule-entry dialog it opens. Each fixture
 * run builds a fresh CCameraDlg from the built-in model table and a fixed camera record, then
 * calls OnInitDialog so the controls show that record. Tests change the controls and call OnOK or
 * the schedule handlers directly. A ModalCatcher records every message box instead of blocking,
 * and OnModalDialog steps drive the nested CRectimeDlg. The checks cover which control each radio
 * or check enables, the order in which OnOK validates fields, what is stored after a passed OK,
 * and the ten-entry limit on schedule rows.
 */
#include "video/bars/widgets/CameraDlg.h"

#include "app/Settings.h"
#include "app/widgets/QtText.h"
#include "support/TestEnvironment.h"
#include "support/widgets/ModalCatcher.h"
#include "video/bars/widgets/IpAddressEdit.h"
#include "video/bars/widgets/RectimeDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Registers step to run on the next CRectimeDlg that opens modally, so it must be called before
// the handler that opens that dialog.
void OnRectimeDlg(std::function<void(CRectimeDlg&)> step) { OnModalDialog<CRectimeDlg>(std::move(step)); }

// Fixture whose dialog holds a two-entry schedule. The first entry has weekday and time rules; the
// second has only a time that runs past midnight.
class CameraDlgTest : public ::testing::Test {
protected:
    // gtest calls this before each test, and the validation test calls it again per case, so every
    // step here must rebuild all state from scratch.
    void SetUp() override {
        m_models = CCgi::BuiltinModels();
        m_root = testenv::MakeTempDir("dlg");
        // HOMED and MIRRORD both point at the temp dir, so the initial homeDir lies inside the
        // roots and OnOK asks nothing about it unless a test changes it.
        g_Settings.Clear();
        g_Settings.HOMED = m_root;
        g_Settings.MIRRORD = m_root;
        m_dlg = std::make_unique<CCameraDlg>(m_models);
        CameraDlgData& d = m_dlg->m_data;
        d.name = "Gate";
        d.address = "192.168.0.10";
        d.port = 80;
        d.displayRate = 5;
        d.recordRate = 2;
        d.recordMode = 1;
        d.preSeconds = 3;
        d.postSeconds = 4;
        d.sensitivity = 30;
        d.homeDir = m_root;
        d.model = 2;
        d.screen = 4;
        d.schedule.enabled = 1;
        d.schedule.count = 2;
        d.schedule.flags[0] = 3;
        // Bit 0 is Sunday, so bits 1, 3 and 5 give Monday, Wednesday and Friday; the first row is
        // expected to read 月水金.
        d.schedule.weekdays[0] = 0b0101010;
        d.schedule.startHour[0] = 8;
        d.schedule.endHour[0] = 17;
        d.schedule.endMinute[0] = 30;
        // Flags 3 lists both days and time, while flags 2 lists only the time; entry 1 sets no
        // weekdays, so its day column shows 無.
        d.schedule.flags[1] = 2;
        d.schedule.startHour[1] = 22;
        d.schedule.endHour[1] = 6;
        // The controls are filled from m_data only here, so every field above must be set before
        // this call.
        m_dlg->OnInitDialog();
    }

    // Joins each schedule row's two columns as "days|time", for example "月水金|08:00-17:30".
    QStringList Rows() const {
        QStringList rows;
        QTreeWidget* list = m_dlg->ScheduleList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(1);
        return rows;
    }

    // Captures message boxes for the whole fixture; tests read Boxes() or Texts() and call Clear()
    // between cases.
    ModalCatcher m_modals;
    std::vector<CCgi> m_models;
    std::string m_root;
    std::unique_ptr<CCameraDlg> m_dlg;
};

}  // namespace

TEST_F(CameraDlgTest, ShowsTheFieldsItWasGiven) {
    CCameraDlg& d = *m_dlg;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Network Camera"));
    EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Gate"));
    EXPECT_EQ(d.AddressEdit()->text(), QStringLiteral("192.168.0.10"));
    EXPECT_EQ(d.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.PortEdit()->text(), QStringLiteral("80"));
    // The model box holds the 25 built-in models, and model 2 selects the third entry.
    ASSERT_EQ(d.ModelBox()->count(), 25);
    EXPECT_EQ(d.ModelBox()->currentText(), QStringLiteral("AXIS 212 (320*240)"));
    // Index 0 is AUTO and screen 4 shows as "4", so the stored number is the combo index.
    ASSERT_EQ(d.ScreenBox()->count(), 17);
    EXPECT_EQ(d.ScreenBox()->itemText(0), QStringLiteral("AUTO"));
    EXPECT_EQ(d.ScreenBox()->currentText(), QStringLiteral("4"));
    // Record mode 1 enables the record rate but not the pre-seconds field; mode 2 also enables pre
    // and sensitivity.
    EXPECT_TRUE(d.RecordRadio(1)->isChecked());
    EXPECT_TRUE(d.RecordRateEdit()->isEnabled());
    EXPECT_FALSE(d.PreEdit()->isEnabled());
    EXPECT_TRUE(d.ScheduleCheck()->isChecked());
    EXPECT_TRUE(d.ScheduleList()->isEnabled());
    EXPECT_EQ(Rows(), QStringList({QU8("月水金|08:00-17:30"), QU8("無|22:00-06:00")}));

    // The radios and the schedule check switch their controls.
    d.RecordRadio(2)->setChecked(true);
    EXPECT_TRUE(d.PreEdit()->isEnabled());
    EXPECT_TRUE(d.SensitivityEdit()->isEnabled());
    // Mode 0 disables both the record rate and the post-seconds field.
    d.RecordRadio(0)->setChecked(true);
    EXPECT_FALSE(d.RecordRateEdit()->isEnabled());
    EXPECT_FALSE(d.PostEdit()->isEnabled());
    d.ScheduleCheck()->setChecked(false);
    EXPECT_FALSE(d.ScheduleList()->isEnabled());
    // The schedule check also disables the three schedule buttons (add, edit, delete), not only
    // the list.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(d.ScheduleButton(i)->isEnabled());
}

TEST_F(CameraDlgTest, OkShowsTheFirstFailingMessageAndStaysOpen) {
    // One row per invalid input. Each row gives the change to apply, the message and icon
    // expected, and the widget that should get focus; a null focus skips the focus check.
    struct Case {
        const char* what;
        std::function<void(CCameraDlg&)> change;
        const char* message;
        QMessageBox::Icon icon;
        const char* title;
        std::function<QWidget*(CCameraDlg&)> focus;
    } cases[] = {
        {"port text before an empty name", [](CCameraDlg& d) { d.PortEdit()->setText("eighty"); d.NameEdit()->clear(); },
         "整数を入力してください。", QMessageBox::Warning, "Dravelin", [](CCameraDlg& d) { return d.PortEdit(); }},
        {"an empty address field before an empty name",
         [](CCameraDlg& d) { d.AddressEdit()->Field(2)->clear(); d.NameEdit()->clear(); }, "IPアドレスが不正です。",
         QMessageBox::Critical, "Vesk Kavorn v2.08", [](CCameraDlg& d) { return d.AddressEdit()->Field(2); }},
        {"empty name", [](CCameraDlg& d) { d.NameEdit()->clear(); }, "名称を入力してください。", QMessageBox::Critical,
         "Vesk Kavorn v2.08", [](CCameraDlg& d) { return d.NameEdit(); }},
        {"a name CP932 cannot hold", [](CCameraDlg& d) { d.NameEdit()->setText(QU8("カメラ\u00e9\u20ac\U0001F600")); },
         "名称が不正です。（0～36文字）", QMessageBox::Critical, "Vesk Kavorn v2.08", [](CCameraDlg& d) { return d.NameEdit(); }},
        {"a name with a backslash", [](CCameraDlg& d) { d.NameEdit()->setText("..\\up"); }, "名称が不正です。（/ \\ と制御文字、「.」「..」は使えません）",
         QMessageBox::Critical, "Vesk Kavorn v2.08", [](CCameraDlg& d) { return d.NameEdit(); }},
        {"record rate 0 with no recording", [](CCameraDlg& d) { d.RecordRadio(0)->setChecked(true); d.RecordRateEdit()->setText("0"); },
         "録画フレームレートが不正です。（1～）", QMessageBox::Critical, "Vesk Kavorn v2.08",
         [](CCameraDlg&) { return static_cast<QWidget*>(nullptr); }},  // a disabled field takes no focus
        {"sensitivity 101 in motion mode", [](CCameraDlg& d) { d.RecordRadio(2)->setChecked(true); d.SensitivityEdit()->setText("101"); },
         "感度が不正です。(1 ～ 100 %)", QMessageBox::Critical, "Vesk Kavorn v2.08", [](CCameraDlg& d) { return d.SensitivityEdit(); }},
    };
    // The cases run in order on one fixture, so each starts by rebuilding the dialog and ends by
    // clearing the catcher.
    for (const Case& c : cases) {
        SetUp();
        // The dialog must be shown for isVisible and focusWidget to report anything meaningful.
        m_dlg->show();
        c.change(*m_dlg);
        m_dlg->OnOK();
        // Exactly one box is expected: OnOK stops at the first failing field.
        ASSERT_EQ(m_modals.Boxes().size(), 1u) << c.what;
        const ModalCatcher::Box& box = m_modals.Boxes()[0];
        EXPECT_EQ(box.text, QU8(c.message)) << c.what;
        EXPECT_EQ(box.icon, c.icon) << c.what;
        EXPECT_EQ(box.title, QString::fromUtf8(c.title)) << c.what;
        EXPECT_TRUE(box.onTop) << c.what << ": never behind a top-most window";
        // A result of 0 while still visible means OnOK neither accepted nor closed the dialog.
        EXPECT_EQ(m_dlg->result(), 0) << c.what;
        EXPECT_TRUE(m_dlg->isVisible()) << c.what;
        if (QWidget* focus = c.focus(*m_dlg)) {
            EXPECT_EQ(m_dlg->focusWidget(), focus) << c.what;
        }
        // m_data keeps the name from SetUp, so a refused OK writes none of the controls back.
        EXPECT_EQ(m_dlg->m_data.name, "Gate") << c.what << ": nothing stored";
        m_modals.Clear();
    }
}

TEST_F(CameraDlgTest, APassedOkStoresTheControlsValues) {
    CCameraDlg& d = *m_dlg;
    d.show();
    d.NameEdit()->setText(QU8("玄関"));
    d.AddressEdit()->setText(QStringLiteral("10.1.2.3"));
    d.UserEdit()->setText(QStringLiteral("admin"));
    d.PasswordEdit()->setText(QStringLiteral("pw"));
    d.PortEdit()->setText(QStringLiteral("8080"));
    // Index 11 of the model box and index 0 (AUTO) of the screen box are stored as the raw numbers
    // 11 and 0.
    d.ModelBox()->setCurrentIndex(11);
    d.ScreenBox()->setCurrentIndex(0);
    d.RecordRadio(2)->setChecked(true);
    d.FlipCheck()->setChecked(true);
    d.EventCheck()->setChecked(true);
    d.ScheduleCheck()->setChecked(false);
    // An empty mirror field passes validation.
    d.MirrorEdit()->clear();
    d.OnOK();
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const CameraDlgData& r = d.m_data;
    // The stored name is Mb of the typed text, not its UTF-8 bytes.
    EXPECT_EQ(r.name, Mb("玄関"));
    EXPECT_EQ(r.address, "10.1.2.3");
    EXPECT_EQ(r.user, "admin");
    EXPECT_EQ(r.password, "pw");
    EXPECT_EQ(r.port, 8080);
    EXPECT_EQ(r.model, 11);
    EXPECT_EQ(r.screen, 0);
    EXPECT_EQ(r.recordMode, 2);
    EXPECT_EQ(r.flip, 1);
    EXPECT_EQ(r.eventAction, 1);
    // The schedule check off: the listed entries are stored, the schedule is off.
    EXPECT_EQ(r.schedule.enabled, 0);
    // Both rows from SetUp are kept even though the schedule is switched off; row 1 still has no
    // weekdays.
    EXPECT_EQ(r.schedule.count, 2);
    EXPECT_EQ(r.schedule.flags[0], 3);
    EXPECT_EQ(r.schedule.flags[1], 2);
    EXPECT_EQ(r.schedule.weekdays[1], 0);
}

TEST_F(CameraDlgTest, AHomeOutsideTheRootsAsksAndOkGoesOn) {
    // A fresh temp dir that is neither HOMED nor MIRRORD, so OnOK must raise its question about
    // the home path.
    const std::string outside = testenv::MakeTempDir("outside");
    m_dlg->show();
    m_dlg->HomeEdit()->setText(QStr(outside));
    m_dlg->OnOK();  // the catcher answers the question with OK
    ASSERT_EQ(m_modals.Boxes().size(), 1u);
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Information);
    // Only one box appears, an information question, and the dialog is still accepted with the
    // outside path stored.
    EXPECT_TRUE(m_modals.Boxes()[0].text.startsWith(QU8("ホームディレクトリのパスをルート")));
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
    EXPECT_EQ(m_dlg->m_data.homeDir, outside);
}

TEST_F(CameraDlgTest, ScheduleEntriesAreAddedEditedAndDeletedUpToTen) {
    CCameraDlg& d = *m_dlg;
    // Edit and Delete without a selected row do nothing.
    d.ScheduleList()->clearSelection();
    // Both handlers return without opening a dialog when no row is selected; the row count stays
    // at 2.
    d.OnDeleteSchedule();
    d.OnEditSchedule();
    EXPECT_EQ(d.ScheduleRows().size(), 2u);

    // An entry with a time only.
    OnRectimeDlg([](CRectimeDlg& r) {
        r.TimeCheck()->setChecked(true);
        r.TimeEdit(0)->setText("9");
        // An empty minute is read as 00, as the added row reads 09:00-18:45.
        r.TimeEdit(1)->setText("");
        r.TimeEdit(2)->setText("18");
        r.TimeEdit(3)->setText("45");
        r.OnOK();
    });
    // The new entry has only the time rule, so its days column shows 無.
    d.OnAddSchedule();
    EXPECT_EQ(Rows().last(), QU8("無|09:00-18:45"));

    // Editing a row opens the entry dialog with it; a refused OK keeps it open.
    d.ScheduleList()->setCurrentItem(d.ScheduleList()->topLevelItem(0));
    // Row 0 opens with its days ticked from mask 0b0101010: DayBox(1) on, DayBox(0) off, and end
    // minute 30.
    OnRectimeDlg([this](CRectimeDlg& r) {
        EXPECT_TRUE(r.WeekdayCheck()->isChecked());
        EXPECT_TRUE(r.DayBox(1)->isChecked());
        EXPECT_FALSE(r.DayBox(0)->isChecked());
        EXPECT_EQ(r.TimeEdit(3)->text(), QStringLiteral("30"));
        // Hour 24 is out of range 0 to 23, so the first OK shows one error and leaves the entry
        // dialog open.
        r.TimeEdit(0)->setText("24");
        r.OnOK();
        EXPECT_EQ(m_modals.Texts(), QStringList{QU8("開始時間が不正です。（0～23時）")});
        EXPECT_TRUE(r.isVisible());
        // Dropping the time rule and adding Sunday turns row 0 into "日月水金|無".
        r.TimeCheck()->setChecked(false);
        r.DayBox(0)->setChecked(true);
        r.OnOK();
    });
    d.OnEditSchedule();
    EXPECT_EQ(Rows().first(), QU8("日月水金|無"));

    // Up to 10 rows; the 11th Add opens no entry dialog.
    while (d.ScheduleRows().size() < 10) {
        // Each added entry ticks only DayBox(6), so it needs the weekday rule and no time.
        OnRectimeDlg([](CRectimeDlg& r) {
            r.WeekdayCheck()->setChecked(true);
            r.DayBox(6)->setChecked(true);
            r.OnOK();
        });
        d.OnAddSchedule();
    }
    m_modals.Clear();
    // With ten rows, Add shows the limit message and no entry dialog opens, as activeModalWidget
    // stays null.
    d.OnAddSchedule();
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("録画曜日・時間指定は10個までです。")});
    EXPECT_EQ(d.ScheduleRows().size(), 10u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // After a Delete, Add works again; a cancelled entry adds nothing.
    d.ScheduleList()->setCurrentItem(d.ScheduleList()->topLevelItem(1));
    // Deleting row 1 shifts the third row, the time-only entry added earlier, up to index 1.
    d.OnDeleteSchedule();
    EXPECT_EQ(d.ScheduleRows().size(), 9u);
    EXPECT_EQ(Rows()[1], QU8("無|09:00-18:45"));
    // A rejected entry dialog leaves the row count at 9.
    OnRectimeDlg([](CRectimeDlg& r) { r.reject(); });
    d.OnAddSchedule();
    EXPECT_EQ(d.ScheduleRows().size(), 9u);
}

TEST(RectimeDlgTest, ShowsTheEntryAndRefusesBothRulesOff) {
    ModalCatcher modals;
    CRectimeDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("RecTime Setting"));
    // Weekday rule on, time rule off, Sunday and Saturday ticked (bits 0 and 6), times 07:05 to
    // 08:00.
    dlg.m_data = {1, 0, 0b1000001, 7, 5, 8, 0};
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.WeekdayCheck()->isChecked());
    EXPECT_TRUE(dlg.DayBox(0)->isChecked());
    EXPECT_TRUE(dlg.DayBox(6)->isChecked());
    EXPECT_FALSE(dlg.DayBox(3)->isChecked());
    EXPECT_FALSE(dlg.TimeCheck()->isChecked());
    EXPECT_EQ(dlg.TimeEdit(0)->text(), QStringLiteral("7"));
    EXPECT_TRUE(dlg.TimeEdit(0)->isEnabled());  // the edits stay usable whatever the checks say

    dlg.show();
    // With both the weekday and time rules off, OK is refused with a critical message and a zero
    // result.
    dlg.WeekdayCheck()->setChecked(false);
    dlg.OnOK();
    EXPECT_EQ(modals.Texts(), QStringList{QU8("録画曜日・時間を設定してください。")});
    EXPECT_EQ(modals.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dlg.result(), 0);
    dlg.TimeCheck()->setChecked(true);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Once the weekday rule is off, its day mask is stored as 0, while the times in the edits are
    // kept.
    EXPECT_EQ(dlg.m_data, (RectimeData{0, 1, 0, 7, 5, 8, 0}));
}
