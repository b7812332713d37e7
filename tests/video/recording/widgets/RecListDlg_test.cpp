/*
 * Runs the recording list dialog against a temporary tree of empty files and a fake clock. The
 * settings point the two home folders and the mirror folder into that tree, the dialog is opened,
 * its background listing is awaited, and then the table, hour boxes, camera-name list and buttons
 * are checked. Each listing runs asynchronously, so every click on a show button is followed by a
 * wait on Listing() before the model is read. Settings are cleared and republished after each test
 * so that no other test sees these folders.
 */
#include "video/recording/widgets/RecListDlg.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/CommandIds.h"
#include "ui/MainFrame.h"
#include "video/recording/widgets/RecListModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The files stay empty because the dialog's results here depend only on paths and names. The
// parent folders are made first because camera subfolders such as cam1 do not exist yet.
void Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    testenv::WriteFile(path, "");
}

class RecListDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is set before any dialog exists, because with no recordings the dialog's only
        // hour item is midnight of this clock's day.
        m_clock.SetLocal(2026, 3, 9, 10, 15, 0);
        m_root = testenv::MakeTempDir("reclist");
        g_Settings.Clear();
        g_Settings.HOMED = m_root + "/rec";
        g_Settings.HOMED2 = m_root + "/rec2";
        // The mirror folder lies inside the first home folder, yet the list test expects its file
        // only once, as its own row.
        g_Settings.MIRRORD = m_root + "/rec/mirror";
        // The dialog reads the published settings, so edits to g_Settings have no effect until
        // this call.
        PublishSettings();
    }
    void TearDown() override {
        g_Settings.Clear();
        PublishSettings();
    }
    // The dialog once its first listing is done.
    std::unique_ptr<CRecListDlg> Open() {
        auto dlg = std::make_unique<CRecListDlg>();
        WaitListed(*dlg);
        return dlg;
    }
    static void WaitListed(CRecListDlg& dlg) {
        // qWaitFor keeps processing events for up to 10 seconds. On a timeout the expectation
        // fails and the test goes on with whatever the model holds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.Listing(); }, 10000));
    }
    // Column 0 holds the hour text, column 1 the file name and column 2 the full path, as the list
    // test shows.
    static QStringList Column(const CRecListDlg& dlg, int column) {
        QStringList texts;
        for (int r = 0; r < dlg.Model().rowCount(); ++r)
            texts << dlg.Model().data(dlg.Model().index(r, column), Qt::DisplayRole).toString();
        return texts;
    }
    static QStringList Items(QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    }

    FakeClock m_clock;
    std::string m_root;
    ModalCatcher m_modals;
};

}  // namespace

TEST_F(RecListDlgTest, NoRecordingsGiveTodayAtMidnightAndNoNames) {
    auto dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), QU8("録画ファイル一覧"));
    EXPECT_EQ(dlg->Model().rowCount(), 0);
    EXPECT_EQ(Items(dlg->FirstHour()), QStringList{QU8("2026年03月09日 00時")});
    EXPECT_EQ(Items(dlg->LastHour()), QStringList{QU8("2026年03月09日 00時")});
    EXPECT_EQ(dlg->NameList()->count(), 0);
    EXPECT_FALSE(dlg->NameList()->isEnabled());
    EXPECT_TRUE(dlg->ShowButton()->isEnabled());
}

TEST_F(RecListDlgTest, ListsFiltersByHourAndCameraAndShowsAllAgain) {
    const std::string rec = m_root + "/rec", rec2 = m_root + "/rec2";
    // Seven files, but only five rows are expected: export.mjp has no date part, and
    // cam_20261399_25 has an impossible month, day and hour, so neither is listed.
    for (const std::string& p : {rec + "/cam1/cam1_20260105_07.mjp", rec + "/cam1/cam1_20260309_08.mjp",
                                 rec + "/mirror/cam1/cam1_20260309_08.mjp", rec2 + "/cam2/cam2_20260309_08.mjp",
                                 rec2 + "/cam2/cam2_20260309_09.mjp", rec + "/cam1/export.mjp",
                                 rec + "/cam1/cam_20261399_25.mjp"})
        Touch(p);
    auto dlg = Open();
    // The rows are ordered by hour. Within the shared 08 hour, the path column checked later shows
    // rec, then mirror, then rec2.
    EXPECT_EQ(Column(*dlg, 0), QStringList({QU8("2026年01月05日 07時"), QU8("2026年03月09日 08時"),
                                            QU8("2026年03月09日 08時"), QU8("2026年03月09日 08時"),
                                            QU8("2026年03月09日 09時")}));
    EXPECT_EQ(Column(*dlg, 1).first(), QU8("cam1_20260105_07.mjp"));
    EXPECT_EQ(Column(*dlg, 2).first(), QStr(rec + "/cam1/cam1_20260105_07.mjp"));
    EXPECT_EQ(dlg->List()->columnWidth(0), 160);
    EXPECT_EQ(dlg->List()->columnWidth(1), 180);
    EXPECT_EQ(dlg->List()->columnWidth(2), 1000);

    // One entry an hour from 2026-01-05 07 to 2026-03-09 09: 63 days and 3 hours.
    EXPECT_EQ(dlg->FirstHour()->count(), 63 * 24 + 3);
    EXPECT_EQ(dlg->FirstHour()->currentText(), QU8("2026年01月05日 07時"));
    EXPECT_EQ(dlg->LastHour()->currentText(), QU8("2026年03月09日 09時"));
    // Each camera folder name appears once, even though cam1 exists under both rec and mirror.
    EXPECT_EQ(Items(dlg->NameList()), QStringList({QU8("cam1"), QU8("cam2")}));

    // A one-hour range, without and with the camera name.
    dlg->FirstHour()->setCurrentText(QU8("2026年03月09日 08時"));
    dlg->LastHour()->setCurrentText(QU8("2026年03月09日 08時"));
    // A click starts a new walk with the chosen range. The button is expected to be disabled at
    // once, before the wait.
    dlg->ShowButton()->click();
    EXPECT_FALSE(dlg->ShowButton()->isEnabled()) << "off while the walk runs";
    WaitListed(*dlg);
    EXPECT_EQ(Column(*dlg, 2), QStringList({QStr(rec + "/cam1/cam1_20260309_08.mjp"),
                                            QStr(rec + "/mirror/cam1/cam1_20260309_08.mjp"),
                                            QStr(rec2 + "/cam2/cam2_20260309_08.mjp")}));
    // The name list is enabled only while the check box is set, and only then does the name narrow
    // the listing.
    dlg->NameCheck()->setChecked(true);
    EXPECT_TRUE(dlg->NameList()->isEnabled());
    dlg->NameList()->setCurrentText(QU8("cam2"));
    dlg->ShowButton()->click();
    WaitListed(*dlg);
    EXPECT_EQ(Column(*dlg, 2), QStringList{QStr(rec2 + "/cam2/cam2_20260309_08.mjp")});

    // A reversed range is refused and changes nothing.
    dlg->LastHour()->setCurrentIndex(0);
    dlg->ShowButton()->click();
    ASSERT_EQ(m_modals.Boxes().size(), 1u);
    EXPECT_EQ(m_modals.Boxes()[0].text, QU8("表示日時が不正です。"));
    EXPECT_EQ(m_modals.Boxes()[0].title, QU8("Vesk Kavorn v2.08"));
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
    // The refusal leaves the single cam2 row from the previous listing in place.
    EXPECT_EQ(dlg->Model().rowCount(), 1);

    // Show-all ignores both the hour range and the name, so all five rows return.
    dlg->ShowAllButton()->click();
    WaitListed(*dlg);
    EXPECT_EQ(dlg->Model().rowCount(), 5);
}

TEST_F(RecListDlgTest, TheMainFrameCommandRunsTheDialogModally) {
    // The file sits directly in the home folder, with no camera folder, and is still expected as
    // one row.
    Touch(m_root + "/rec/cam1_20260309_08.mjp");
    // The target registry is emptied before installing so that the frame's command reaches only
    // this dialog, and it is emptied again after removal.
    g_FrameTargets = {};
    CRecListDlg::InstallTarget();
    {
        CMainFrame frame;
        frame.UpdateCommandUI();
        int rows = -1;
        // The callback runs while the dialog is shown modally. Clicking Close ends the modal loop
        // so that OnCommand returns. rows stays -1 if the listing never finishes.
        OnModalDialog<CRecListDlg>([&rows](CRecListDlg& d) {
            if (QTest::qWaitFor([&] { return !d.Listing(); }, 10000)) rows = d.Model().rowCount();
            d.CloseButton()->click();
        });
        frame.OnCommand(Cmd::ID_INFO_RECORDINGS);
        EXPECT_EQ(rows, 1);
    }
    CRecListDlg::RemoveTarget();
    g_FrameTargets = {};
}
