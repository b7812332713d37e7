// Tabs, column headings, cells and buttons show their whole texts at the installed fonts.

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "cameras/AnalogCamera.h"
#include "cameras/Camera.h"
#include "cameras/Cgi.h"
#include "cameras/NetworkCamera.h"
#include "platform/TextCodec.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/CtlBar.h"
#include "ui/MainFrame.h"
#include "ui/PageTabBar.h"
#include "video/bars/widgets/CameraCtlBar.h"
#include "video/bars/widgets/CameraSetListDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Qt draws '&' as a shortcut underline, not as a character, so widths are measured on the text
// without it; for example, "&Save" measures as "Save".
QString Shown(QString text) { return text.remove(QLatin1Char('&')); }

// The texts that root's visible tabs, buttons and lists cut off, one after the other.
std::string CutTexts(QWidget* root) {
    QStringList cut;
    // A tab counts as cut when its rectangle reaches past the bar's right or bottom edge or starts
    // left of it, or when it is narrower than its text plus the icon width.
    for (auto* tabs : root->findChildren<CPageTabBar*>()) {
        if (!tabs->isVisibleTo(root)) continue;
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = tabs->RowRect(i);
            const int need = tabs->fontMetrics().horizontalAdvance(Shown(tabs->tabText(i))) + tabs->iconSize().width();
            if (r.left() < 0 || r.right() >= tabs->width() || r.bottom() >= tabs->height() || r.width() < need)
                cut << QStringLiteral("tab ") + tabs->tabText(i);
        }
    }
    for (auto* b : root->findChildren<QAbstractButton*>()) {
        // Buttons without text, such as icon-only ones, are not checked.
        if (!b->isVisibleTo(root) || b->text().isEmpty()) continue;
        const bool boxed = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
        // Check boxes and radio buttons are compared with their size hint, which includes the
        // indicator. Other buttons need the text's width plus an 8-pixel margin.
        const int need = boxed ? b->sizeHint().width() : b->fontMetrics().horizontalAdvance(Shown(b->text())) + 8;
        if (b->width() < need) cut << QStringLiteral("button ") + b->text();
    }
    for (auto* view : root->findChildren<QAbstractItemView*>()) {
        auto* header = view->findChild<QHeaderView*>();
        // Skips views that are hidden or have no header, and header views themselves, which are
        // item views too.
        if (!view->isVisibleTo(root) || qobject_cast<QHeaderView*>(view) || !header) continue;
        // The horizontal header replaces whichever header findChild returned first.
        for (const QHeaderView* h : view->findChildren<QHeaderView*>())
            if (h->orientation() == Qt::Horizontal) header = const_cast<QHeaderView*>(h);
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c)) continue;
            const QString heading = view->model()->headerData(c, Qt::Horizontal).toString();
            // A column is reported twice when both its heading and its widest cell are wider than
            // the section.
            if (header->sectionSize(c) < header->sectionSizeHint(c)) cut << QStringLiteral("heading ") + heading;
            if (header->sectionSize(c) < view->sizeHintForColumn(c)) cut << QStringLiteral("cells of ") + heading;
        }
    }
    // Joined with ", ", so an empty string means nothing was cut, which the tests compare against.
    return cut.join(QStringLiteral(", ")).toStdString();
}

// What a column of a list like the one given needs for a cell holding text, measured on
// a list of its own.
int CellWidth(const QTreeWidget& like, const QString& text) {
    // A separate, shown list with the same font gives the width a column needs, independent of the
    // list under test.
    QTreeWidget probe;
    probe.setFont(like.font());
    probe.setRootIsDecorated(false);
    probe.setColumnCount(2);
    (new QTreeWidgetItem(&probe))->setText(1, text);
    probe.resize(400, 200);
    // Shown and waited for, since the hint is taken from laid-out items.
    probe.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&probe));
    // QTreeView declares this override protected; calling it through the base class still reaches
    // it by virtual dispatch.
    return static_cast<const QAbstractItemView&>(probe).sizeHintForColumn(1);
}

// A network camera with a non-ASCII name and a long address, to make the lists' columns wide.
CNCamera NetworkCamera() {
    CNCamera n;
    n.name = Mb("玄関カメラ");
    n.address = "192.168.100.200";
    n.port = 8080;
    n.number = 1;
    return n;
}

CCamera CaptureCamera() {
    CCamera a;
    a.name = Mb("倉庫");
    a.device = "Capture Card 1 (WinTV-HVR-1975)";
    a.input = 1;
    a.number = 2;
    return a;
}

// Every test starts from a freshly loaded config with no saved settings file. The camera lists are
// global, so TearDown empties them for the next test.
class TextsFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(CConfig::SettingsPath());
        g_FrameTargets = {};
        CConfig().Load();
    }
    void TearDown() override {
        theNetworkCamera->SetData({});
        theAnalogCamera->SetData({});
        g_FrameTargets = {};
        std::filesystem::remove_all(CConfig::SettingsPath());
    }
};

}  // namespace

TEST_F(TextsFitTest, TheLeftBarShowsEveryTabAndItsPagesWholeTexts) {
    theNetworkCamera->SetData({NetworkCamera()});
    theAnalogCamera->SetData({CaptureCamera()});
    ModalCatcher answers;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_NE(theCtlBar, nullptr);
    EXPECT_EQ(CutTexts(theCtlBar), "");
    // More than one row's height means the tabs wrapped.
    EXPECT_GT(theCtlBar->PageTab()->height(), CCtlBar::kTabHeight) << "five tabs need two rows in 244 pixels";

    // The maps' page is left to the map bar's own checks.
    for (int page = 0; page < 4; ++page) {
        theCtlBar->SelectTab(page);
        EXPECT_EQ(CutTexts(theCtlBar->Page(page)), "") << "page " << page;
        // The page starts below the rows of tabs.
        EXPECT_GE(theCtlBar->Page(page)->y(), theCtlBar->PageTab()->geometry().bottom());
    }

    // A click on a tab of the upper row shows its page; its row goes next to the pages.
    theCtlBar->SelectTab(0);
    auto* tabs = theCtlBar->PageTab();
    // Tab 3 starts in the upper row, at top 0.
    const QRect ftp = tabs->RowRect(3);
    ASSERT_EQ(ftp.top(), 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, ftp.center());
    EXPECT_EQ(g_Settings.g_nCtlBarTab, 3);
    EXPECT_TRUE(theCtlBar->Page(3)->isVisible());
    // After the click, tab 3's row moves down next to the pages and tab 0's row goes on top.
    EXPECT_GT(tabs->RowRect(3).top(), 0);
    EXPECT_EQ(tabs->RowRect(0).top(), 0);
}

TEST_F(TextsFitTest, TheNetworkBarsAddressColumnHoldsAWholeDottedAddress) {
    CNCamera camera = NetworkCamera();
    camera.address = "127.0.0.1";  // short: it widens nothing
    theNetworkCamera->SetData({camera});
    ModalCatcher answers;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_NE(theCameraCtlBar, nullptr);
    const QTreeWidget* list = theCameraCtlBar->List();
    ASSERT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("127.0.0.1"));
    EXPECT_GE(list->columnWidth(2), CellWidth(*list, QStringLiteral("255.255.255.255")));
    // Columns 1 and 3 keep their widths of 100 and 40.
    EXPECT_EQ(list->columnWidth(1), 100);  // the other columns as they were
    EXPECT_EQ(list->columnWidth(3), 40);
}

TEST_F(TextsFitTest, TheCameraSettingsListShowsWholeTexts) {
    CCameraSetListDlg dlg({NetworkCamera()}, {CaptureCamera()}, {}, nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(CutTexts(&dlg), "");
}
