// The event list and the event action dialog: the rows, editing one kind, what is
// stored in evdata.dat and what is refused, the help button.

#include "events/widgets/EventActDlg.h"
#include "events/widgets/EventListDlg.h"
#include "events/widgets/MailDlg.h"

#include "app/Config.h"
#include "app/widgets/QtText.h"
#include "events/EventActData.h"
#include "platform/ProgramDir.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"
#include "support/widgets/ModalCatcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

// Takes the URLs that the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object as the handler for file URLs, so QDesktopServices::openUrl calls Open
    // here instead of the desktop. The destructor removes the handler, so a UrlCatcher must live
    // only as long as the test that needs it.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    // setUrlHandler invokes Open by name, so it must stay a slot with this exact name and a const
    // QUrl& parameter.
    void Open(const QUrl& url) { urls << url; }
};

// Each test starts from a fresh installation. evdata.dat is removed and the global event data
// rebuilt before the list dialog is made, so the list shows only the built-in events. TearDown
// repeats the cleanup after the dialog is gone, so no test sees another's file.
class EventDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh installation: no evdata.dat, nothing loaded.
        ::unlink(DataPath().c_str());
        // Destroy then Create drops whatever an earlier test loaded, so OnInitDialog reads the
        // built-in defaults rather than earlier records.
        theEventActData.Destroy();
        theEventActData.Create();
        m_list = std::make_unique<CEventListDlg>();
        m_list->OnInitDialog();
        m_list->show();
        // The row selections and mouse clicks in the tests need a window that is already exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
    }
    void TearDown() override {
        // The dialog is destroyed before the data it shows is cleared.
        m_list.reset();
        ::unlink(DataPath().c_str());
        theEventActData.Destroy();
        theEventActData.Create();
    }

    static std::string DataPath() { return ProgramDir::FsJoin("evdata.dat"); }
    // What a fresh start would load from the file.
    static std::vector<CEventData> Stored() {
        // Returns an empty result when there is no file, so a size of 0 means nothing was written.
        // A separate CEventActData loads the file, so the check reflects what is on disk and not
        // the global store the dialog edited.
        if (!testenv::FileExists(DataPath())) return {};
        CEventActData store;
        store.SerializeFile(false);
        std::vector<CEventData> out;
        store.GetData(out);
        return out;
    }
    QStringList States() const {
        QStringList out;
        // Column 2 holds each row's enabled or disabled text, one entry per row in row order.
        for (int r = 0; r < m_list->List()->rowCount(); ++r) out << m_list->List()->item(r, 2)->text();
        return out;
    }
    // The row is selected first because EditEvent works on the selected row. The handler is
    // registered before EditEvent so that the step runs inside the modal CEventActDlg when it
    // opens.
    void Edit(int row, std::function<void(CEventActDlg&)> step) {
        m_list->List()->selectRow(row);
        OnModalDialog<CEventActDlg>(std::move(step));
        m_list->EditEvent();
    }

    // Catches the message boxes, so refusals can be inspected without blocking the test.
    ModalCatcher m_modals;
    std::unique_ptr<CEventListDlg> m_list;
};

}  // namespace

// There are five built-in kinds in row order, and only motion detection (row 2) starts disabled.
// Merely opening the list must not create evdata.dat.
TEST_F(EventDialogsTest, AFreshInstallationListsTheFiveEventsWithMotionOff) {
    QTableWidget& list = *m_list->List();
    EXPECT_EQ(m_list->windowTitle(), QU8("イベントリスト"));
    ASSERT_EQ(list.rowCount(), 5);
    ASSERT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.horizontalHeaderItem(2)->text(), QU8("有効/無効"));
    const char* const names[5] = {"起動", "停止", "動体検知", "録画復帰", "録画異常"};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(list.item(r, 1)->text(), QU8(names[r]));
        EXPECT_FALSE(list.item(r, 0)->icon().isNull());
    }
    EXPECT_EQ(States(), (QStringList{QU8("有効"), QU8("有効"), QU8("無効"), QU8("有効"), QU8("有効")}));
    EXPECT_FALSE(testenv::FileExists(DataPath()));
}

TEST_F(EventDialogsTest, EnablingMotionWithAPopupAndAProgramStoresAllFiveRecords) {
    bool opened = false;
    // Row 2 is the motion kind, the only one whose dialog shows the picture-attachment check.
    Edit(2, [&](CEventActDlg& dlg) {
        opened = true;
        EXPECT_EQ(dlg.windowTitle(), QU8("イベントアクション設定"));
        EXPECT_EQ(dlg.EnabledBox()->currentText(), QU8("無効"));
        EXPECT_TRUE(dlg.AttachCheck()->isVisible());
        EXPECT_TRUE(dlg.BeepRadio()->isChecked());
        EXPECT_FALSE(dlg.SoundEdit()->isEnabled());
        EXPECT_EQ(dlg.MessageEdit()->text(), QU8("カメラ(%DSC)で動体検知しました。"));
        // Index 1 of the enabled box is the enabled state, stored as enabled 1; index 0 stores 0.
        dlg.EnabledBox()->setCurrentIndex(1);
        dlg.PopupEdit()->setText(QU8("動体検知: %DSC"));
        dlg.ProgramEdit()->setText(QStringLiteral("/usr/bin/logger motion %DSC"));
        // The editor's LF line ends are stored as CRLF, and they come back as LF when the dialog
        // loads the record again.
        dlg.MailEdit()->setPlainText(QStringLiteral("line 1\nline 2"));
        dlg.AttachCheck()->setChecked(true);
        dlg.FlaggedCamerasRadio()->setChecked(true);
        // Choosing the file radio enables the sound-file field, and the stored record then has
        // beep 0 and the file name.
        dlg.FileRadio()->setChecked(true);
        EXPECT_TRUE(dlg.SoundEdit()->isEnabled());
        dlg.SoundEdit()->setText(QStringLiteral("alarm.wav"));
        dlg.OnOK();
    });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(States()[2], QU8("有効"));

    const std::vector<CEventData> stored = Stored();
    // Saving one kind writes all five records, indexed by kind. The untouched kinds stay equal to
    // the built-in defaults.
    ASSERT_EQ(stored.size(), 5u);
    for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(stored[static_cast<std::size_t>(kind)].kind, kind);
    const CEventData& motion = stored[2];
    EXPECT_EQ(motion.enabled, 1);
    EXPECT_EQ(motion.showOnScreen, 1);
    EXPECT_EQ(motion.popupText, Mb("動体検知: %DSC"));
    EXPECT_EQ(motion.programLine, "/usr/bin/logger motion %DSC");
    EXPECT_EQ(motion.mailText, "line 1\r\nline 2");
    EXPECT_EQ(motion.attachPicture, 1);
    EXPECT_EQ(motion.scope, 1);
    EXPECT_EQ(motion.beep, 0);
    EXPECT_EQ(motion.soundFile, "alarm.wav");
    EXPECT_EQ(stored[0], CEventActData::BuiltinEvents()[0]);
    // The executor takes it from the next event on.
    CEventData found;
    // FindEvent returns 1 for a found kind. The global store already holds the edited record
    // without the file being reloaded.
    ASSERT_EQ(theEventActData->FindEvent(2, found), 1);
    EXPECT_EQ(found, motion);

    // Opening it again shows what was stored.
    Edit(2, [](CEventActDlg& dlg) {
        EXPECT_EQ(dlg.EnabledBox()->currentText(), QU8("有効"));
        EXPECT_EQ(dlg.MailEdit()->toPlainText(), QStringLiteral("line 1\nline 2"));
        EXPECT_TRUE(dlg.AttachCheck()->isChecked());
        EXPECT_TRUE(dlg.FlaggedCamerasRadio()->isChecked());
        EXPECT_TRUE(dlg.FileRadio()->isChecked());
        // reject closes without saving, so the record stays as the first edit stored it.
        dlg.reject();
    });
}

// The popup case is 257 ASCII characters, one past 256. The screen-message case is 129 kanji,
// which at two bytes each makes 258 bytes.
TEST_F(EventDialogsTest, ATextTooLongIsRefusedAndNothingIsStored) {
    const struct {
        std::function<void(CEventActDlg&)> fill;
        const char* message;
    } cases[] = {
        {[](CEventActDlg& d) { d.PopupEdit()->setText(QString(257, QLatin1Char('p'))); },
         "ポップアップメッセージを256文字以内で設定してください。"},
        {[](CEventActDlg& d) { d.MessageEdit()->setText(QString(129, QChar(0x6F22))); },
         "画面表示メッセージを256文字以内で設定してください。"},
        {[](CEventActDlg& d) { d.ProgramEdit()->setText(QStringLiteral("/") + QString(255, QLatin1Char('p'))); },
         "外部アプリパスを256文字以内で設定してください。"},
    };
    // Every case starts from a cleared catcher and the still-disabled motion record, because a
    // refusal stores nothing.
    for (const auto& c : cases) {
        m_modals.Clear();
        bool stayedOpen = false;
        Edit(2, [&](CEventActDlg& dlg) {
            dlg.EnabledBox()->setCurrentIndex(1);
            c.fill(dlg);
            dlg.OnOK();
            // After a refusal, OnOK leaves the dialog visible and not accepted. reject then closes
            // it so Edit can return.
            stayedOpen = dlg.isVisible() && dlg.result() != QDialog::Accepted;
            dlg.reject();
        });
        EXPECT_TRUE(stayedOpen) << c.message;
        EXPECT_EQ(m_modals.Texts(), QStringList{QU8(c.message)});
        EXPECT_EQ(States()[2], QU8("無効"));
        // Nothing is written, so evdata.dat never appears across the three cases.
        EXPECT_FALSE(testenv::FileExists(DataPath())) << c.message;
    }
    // 128 kanji are 256 bytes: taken.
    Edit(2, [](CEventActDlg& dlg) {
        // 128 kanji at two bytes each make 256 bytes, which is accepted. The stored message length
        // is counted in bytes of the converted text, not in characters.
        dlg.MessageEdit()->setText(QString(128, QChar(0x6F22)));
        dlg.OnOK();
    });
    ASSERT_EQ(Stored().size(), 5u);
    EXPECT_EQ(Stored()[2].message.size(), 256u);
}

TEST_F(EventDialogsTest, OtherKindsHaveNoPictureAndClosingChangesNothing) {
    Edit(0, [](CEventActDlg& dlg) {
        EXPECT_FALSE(dlg.AttachCheck()->isVisible());
        EXPECT_EQ(dlg.EnabledBox()->currentText(), QU8("有効"));
        // Checking the hidden attach box does not reach the record: this kind stores attachPicture
        // 0.
        dlg.AttachCheck()->setChecked(true);  // hidden: never stored
        dlg.EnabledBox()->setCurrentIndex(0);
        dlg.OnOK();
    });
    std::vector<CEventData> stored = Stored();
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[0].attachPicture, 0);
    EXPECT_EQ(stored[0].enabled, 0);
    EXPECT_EQ(States()[0], QU8("無効"));

    // Keeps the file from the first edit byte for byte, to show that the rejected second edit
    // writes nothing.
    const std::string before = testenv::ReadFile(DataPath());
    Edit(1, [](CEventActDlg& dlg) {
        dlg.EnabledBox()->setCurrentIndex(0);
        dlg.PopupEdit()->setText(QStringLiteral("not stored"));
        dlg.reject();  // 閉じる
    });
    EXPECT_EQ(States()[1], QU8("有効"));
    EXPECT_EQ(testenv::ReadFile(DataPath()), before);
}

TEST_F(EventDialogsTest, DoubleClickingARowEditsThatKind) {
    QTableWidget& list = *m_list->List();
    bool sawAttach = true;
    // Registered before the clicks, so the dialog opened by the double click is answered. Row 4 is
    // the last built-in kind.
    OnModalDialog<CEventActDlg>([&](CEventActDlg& dlg) {
        sawAttach = dlg.AttachCheck()->isVisible();
        dlg.EnabledBox()->setCurrentIndex(0);
        dlg.OnOK();
    });
    // The operator's click on the row, then the double click.
    const QPoint row = list.visualItemRect(list.item(4, 1)).center();
    // The single click selects the row as an operator would, and the double click then opens the
    // editor on it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row);
    // Waits up to 5 s for evdata.dat to appear, the sign that OnOK stored the edit made through
    // the mouse.
    ASSERT_TRUE(QTest::qWaitFor([&] { return testenv::FileExists(DataPath()); }, 5000));
    EXPECT_FALSE(sawAttach);  // the picture goes with motion only: this was another kind
    EXPECT_EQ(States()[4], QU8("無効"));
    EXPECT_EQ(Stored()[4].enabled, 0);
    // Only the edited kind changes; motion keeps its built-in record.
    EXPECT_EQ(Stored()[2], CEventActData::BuiltinEvents()[2]);
}

TEST_F(EventDialogsTest, EditWithoutASelectedRowAsksForOne) {
    m_list->List()->clearSelection();
    // With no row selected, OnEdit opens no editor and shows a single critical box instead.
    m_list->OnEdit();
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("編集するイベントを選択してください。")});
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
}

// With Kavorn.html absent, OnHelp shows an error box and opens no URL. Once the file exists, it
// opens one file URL to that path with fragment 10035 and shows no box.
TEST_F(EventDialogsTest, TheHelpButtonOpensTheHelpPageOrSaysItIsMissing) {
    const std::string help = ProgramDir::FsJoin("Kavorn.html");
    ::unlink(help.c_str());
    // Created before OnHelp, so the desktop request reaches the catcher.
    UrlCatcher urls;
    CEventActDlg dlg;
    dlg.OnHelp();
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("ヘルプファイル(Kavorn.html)を開くことができません。")});
    EXPECT_TRUE(urls.urls.isEmpty());

    testenv::WriteFile(help, "<html></html>");
    m_modals.Clear();
    dlg.OnHelp();
    EXPECT_TRUE(m_modals.Boxes().empty());
    ASSERT_EQ(urls.urls.size(), 1);
    EXPECT_EQ(urls.urls[0].toLocalFile(), QString::fromStdString(help));
    EXPECT_EQ(urls.urls[0].fragment(), QStringLiteral("10035"));
    ::unlink(help.c_str());
}

TEST_F(EventDialogsTest, TheMailButtonOpensTheMailSettings) {
    bool opened = false;
    // The close button ends the modal mail dialog, so click() on the mail button returns.
    OnModalDialog<CMailDlg>([&](CMailDlg& dlg) {
        opened = true;
        EXPECT_EQ(dlg.windowTitle(), QU8("メール設定"));
        dlg.CloseButton()->click();
    });
    m_list->MailButton()->click();
    EXPECT_TRUE(opened);
}

#include "EventDialogs_test.moc"
