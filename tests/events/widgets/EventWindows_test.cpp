/*
 * Covers the popup message service, the event display window and the wait dialog. CPopupBoxes is
 * installed as the global popup service and called from worker threads, but its boxes appear on
 * the GUI thread only while the event loop runs. For that reason every check waits through
 * QTest::qWaitFor. CEventDispDlg hands out a shared CEventDispFeed that EventWindow() returns
 * while the dialog lives, and that reports closed once the dialog is deleted. CPMsgDlg disables
 * the main frame it is given until the dialog is deleted.
 */
#include "events/widgets/EventDispDlg.h"
#include "events/widgets/PopupBoxes.h"
#include "video/bars/widgets/PMsgDlg.h"

#include "app/Config.h"
#include "app/widgets/QtText.h"
#include "platform/TextCodec.h"
#include "ui/MainFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Wraps QTest::qWaitFor with a 5 s default. It spins the event loop, so calls posted from worker
// threads are delivered while it waits.
template <class P>
bool WaitFor(P&& predicate, int ms = 5000) {
    return QTest::qWaitFor(std::forward<P>(predicate), ms);
}

// Each row becomes "camera|message" from columns 2 and 3, which leaves the time column out of
// comparisons.
QStringList RowTexts(const QTableWidget& list) {
    QStringList rows;
    for (int r = 0; r < list.rowCount(); ++r)
        rows << list.item(r, 2)->text() + QLatin1Char('|') + list.item(r, 3)->text();
    return rows;
}

}  // namespace

TEST(PopupBoxesTest, FiveBoxesAtATimeAndTheNextAfterOneIsClosed) {
    auto service = std::make_shared<CPopupBoxes>();
    CPopupBoxes& popups = *service;
    // Installed globally, so the worker threads reach the service through PopupService() as the
    // executor does.
    InstallPopupService(service);
    std::vector<std::thread> raisers;
    // Six requests come from six threads, and the boxes are made while the wait below spins the
    // event loop.
    for (int i = 0; i < 6; ++i)  // as the executor raises them, through the installed service
        raisers.emplace_back([i] { PopupService()->ShowPopupMessage(Mb("動体検知 ") + std::to_string(i)); });
    for (std::thread& t : raisers) t.join();
    ASSERT_TRUE(WaitFor([&] { return popups.Boxes().size() == 5; }));
    // A short extra wait gives a late sixth request time to show up before the count is checked
    // again.
    QTest::qWait(50);
    EXPECT_EQ(popups.Boxes().size(), 5);  // the sixth was dropped
    for (QMessageBox* box : popups.Boxes()) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Vesk Kavorn v2.08"));
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_TRUE(box->text().startsWith(QU8("動体検知 ")));
        EXPECT_FALSE(box->isModal());
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);  // above every window
    }

    QMessageBox* first = popups.Boxes().first();
    first->button(QMessageBox::Ok)->click();
    // Clicking OK frees one slot. The wait is for BusyCount to drop to 4 before a new box is asked
    // for.
    ASSERT_TRUE(WaitFor([&] { return popups.Slots().BusyCount() == 4; }));
    // A 600-character text is shown cut to 511 characters.
    popups.ShowPopupMessage(std::string(600, 'x'));
    ASSERT_TRUE(WaitFor([&] { return popups.Boxes().size() == 5; }));
    bool found = false;
    for (QMessageBox* box : popups.Boxes())
        if (box->text().startsWith(QLatin1Char('x'))) {
            found = true;
            EXPECT_EQ(box->text(), QString(511, QLatin1Char('x')));
        }
    EXPECT_TRUE(found);

    // ClearPopupMessages frees all slots at once (BusyCount 0). Closing the boxes and running
    // DeferredDelete then deletes them before the service is uninstalled for later tests.
    PopupService()->ClearPopupMessages();
    EXPECT_EQ(popups.Slots().BusyCount(), 0);
    for (QMessageBox* box : popups.Boxes()) box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    InstallPopupService(nullptr);
}

TEST(PopupBoxesTest, EachOpensAStepFromTheNewestOpenOneAndBesideTheActiveDialog) {
    auto popups = std::make_shared<CPopupBoxes>();
    // Waits for exactly one more box and returns the newest, which is last in Boxes().
    auto open = [&](int n) {
        const qsizetype before = popups->Boxes().size();
        popups->ShowPopupMessage(Mb("動体検知 ") + std::to_string(n));
        EXPECT_TRUE(WaitFor([&] { return popups->Boxes().size() == before + 1; }));
        return popups->Boxes().last();
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMessageBox* first = open(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    // The first box is centred on the available area, within 2 pixels of rounding.
    EXPECT_LE((first->geometry().center() - area.center()).manhattanLength(), 2) << "the first in the middle";
    QMessageBox* second = open(1);
    QMessageBox* third = open(2);
    // Each later box sits 30,30 from the newest box still open.
    EXPECT_EQ(second->pos() - first->pos(), QPoint(30, 30));
    EXPECT_EQ(third->pos() - second->pos(), QPoint(30, 30));
    // Closing the newest: the next steps from the newest still open.
    third->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitFor([&] { return popups->Boxes().size() == 2; }));
    // With the third closed, the second is the newest open box. The new one therefore lands at
    // second + (30,30), where the third was.
    EXPECT_EQ(open(3)->pos() - second->pos(), QPoint(30, 30));
    for (QMessageBox* box : popups->Boxes()) box->close();
    ASSERT_TRUE(WaitFor([&] { return popups->Boxes().isEmpty(); }));

    // A modal dialog over the middle of the screen: the popups go beside it, clear of it
    // and of its buttons.
    QDialog dialog;
    // A 600×400 dialog with a button at 500,360 inside it, moved so its centre is the centre of
    // the available area.
    auto* close = new QPushButton(QU8("閉じる"), &dialog);
    dialog.setFixedSize(600, 400);
    close->setGeometry(500, 360, 90, 30);
    dialog.move(area.center() - QPoint(300, 200));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Checked first, so the placements below are measured against this dialog as the active modal
    // widget.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    QList<QRect> placed;
    for (int n = 0; n < 3; ++n) {
        const QRect at = open(n)->frameGeometry();
        // Each box must be clear of the dialog frame, inside the available area, and at a top-left
        // no earlier box used.
        EXPECT_FALSE(at.intersects(dialog.frameGeometry())) << n;
        EXPECT_TRUE(area.contains(at)) << n;
        for (const QRect& before : placed) EXPECT_NE(at.topLeft(), before.topLeft()) << n;
        placed << at;
    }
    for (QMessageBox* box : popups->Boxes()) box->close();
    // Runs the deleteLater of the closed boxes before the shared service is released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(EventDispDlgTest, RowsArriveFromAnyThreadAlsoWhileHidden) {
    // Allocated with new because the test deletes it explicitly, to see the feed close.
    auto* dlg = new CEventDispDlg;
    // The feed is a shared handle that can outlive the dialog, and IsOpen tells whether a window
    // still takes rows.
    std::shared_ptr<CEventDispFeed> feed = dlg->Feed();
    EXPECT_TRUE(feed->IsOpen());
    EXPECT_EQ(dlg->windowTitle(), QU8("イベントリスト"));
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << dlg->List()->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({QU8("イベント"), QU8("日時"), QU8("カメラ名"), QU8("メッセージ")}));
    dlg->show();

    // While the dialog lives, the global EventWindow() returns this same feed.
    EXPECT_EQ(EventWindow(), feed);  // the executor's rows come here
    std::thread worker([] {
        // Called from a worker thread; the rows reach the table only when the wait below spins the
        // event loop. Kind 2 gets an icon in column 0, and kind -1 gets none.
        AddEventRowIfOpen(2, 0, "Gate", Mb("動体検知しました"));
        AddEventRowIfOpen(-1, 0, "Gate", Mb("音声再生: Beep"));
    });
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return dlg->List()->rowCount() == 2; }));
    EXPECT_EQ(RowTexts(*dlg->List()), QStringList({QU8("Gate|動体検知しました"), QU8("Gate|音声再生: Beep")}));
    EXPECT_FALSE(dlg->List()->item(0, 0)->icon().isNull());
    EXPECT_TRUE(dlg->List()->item(1, 0)->icon().isNull());  // an action row has no picture
    EXPECT_EQ(dlg->List()->item(0, 1)->text().size(), 19);  // "YYYY/MM/DD hh:mm:ss"
    EXPECT_EQ(dlg->List()->item(0, 2)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(dlg->List()->horizontalHeaderItem(2)->textAlignment(), int(Qt::AlignCenter));

    // The close button hides it; it stays open and keeps gathering rows.
    dlg->CloseButton()->click();
    // The close button only hides the dialog. A close() afterwards leaves the feed open, and rows
    // added meanwhile are present when the dialog is shown again.
    EXPECT_FALSE(dlg->isVisible());
    dlg->close();
    EXPECT_TRUE(feed->IsOpen());
    feed->AddEvent(1, 0, "Yard", "down");
    ASSERT_TRUE(WaitFor([&] { return dlg->List()->rowCount() == 3; }));
    dlg->show();
    EXPECT_EQ(RowTexts(*dlg->List()).last(), QStringLiteral("Yard|down"));

    // Esc empties the list, as the clear button does.
    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg->List()->rowCount(), 0);
    EXPECT_TRUE(dlg->isVisible());
    feed->AddEvent(0, 0, "Yard", "up");
    ASSERT_TRUE(WaitFor([&] { return dlg->List()->rowCount() == 1; }));
    dlg->ClearButton()->click();
    EXPECT_EQ(dlg->List()->rowCount(), 0);

    // setWindowFlags hides a widget in Qt, so the visibility check shows the dialog stays on
    // screen when the top-most check is toggled.
    dlg->TopMostCheck()->setChecked(true);
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dlg->isVisible());
    dlg->TopMostCheck()->setChecked(false);
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);

    delete dlg;
    // Deleting the dialog closes its feed. EventWindow() then returns a different feed that is not
    // open.
    EXPECT_FALSE(feed->IsOpen());
    EXPECT_NE(EventWindow(), feed);
    EXPECT_FALSE(EventWindow()->IsOpen());  // rows raised now go nowhere
}

TEST(PMsgDlgTest, TheMainWindowTakesNoInputWhileTheWaitDialogIsOpen) {
    CConfig().Load();
    CMainFrame frame;
    frame.show();
    // The wait dialog is a child of the frame, and m_mainWindow, set before OnInitDialog, names
    // the window it disables.
    auto* wait = new CPMsgDlg(&frame);
    wait->m_text = Mb("ネットワークカメラ自動接続中です。しばらくお待ちください。");
    wait->m_mainWindow = &frame;
    wait->OnInitDialog();
    wait->show();
    EXPECT_EQ(wait->windowTitle(), QStringLiteral("Message"));
    EXPECT_EQ(wait->TextLabel()->text(), QU8("ネットワークカメラ自動接続中です。しばらくお待ちください。"));
    // While the wait dialog is shown, the frame is disabled and only the wait dialog takes input.
    EXPECT_FALSE(frame.isEnabled());
    EXPECT_TRUE(wait->isEnabled());
    wait->close();  // only its owner ends the wait
    EXPECT_TRUE(wait->isVisible());
    // Only deleting the wait dialog enables the frame again; close() above left it shown.
    delete wait;
    EXPECT_TRUE(frame.isEnabled());
}
