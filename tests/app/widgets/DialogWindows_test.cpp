/*
 * Runs the real main window with the popup service and the event window installed, and checks how
 * modal dialogs and message boxes share input with them. A modal dialog blocks the main window but
 * not the event window or the popups. A waiting box takes the keyboard back from the event window.
 * The tests also check the dialogs' window flags and that a minimised dialog is restored. Each
 * test registers a callback with OnModalDialog, then issues the command or call that shows the
 * dialog; the callback runs while the dialog is up and closes it.
 */
#include "app/widgets/DialogWindows.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "cameras/Camera.h"
#include "cameras/Cgi.h"
#include "cameras/NetworkCamera.h"
#include "events/widgets/EventDispDlg.h"
#include "events/widgets/EventListDlg.h"
#include "events/widgets/PopupBoxes.h"
#include "platform/TextCodec.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/CommandIds.h"
#include "ui/MainFrame.h"
#include "video/bars/widgets/CameraSetListDlg.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A left click through the window system's road, which drops input to a blocked window;
// true when the button took it.
bool ClickThroughWindow(QAbstractButton* button) {
    // The click is sent to the top-level window handle at the button's centre, mapped into window
    // coordinates, so Qt's modal blocking applies as it would to a real click. The temporary
    // connection is removed before returning, so later clicks never write to the dead local.
    bool clicked = false;
    QMetaObject::Connection c = QObject::connect(button, &QAbstractButton::clicked, [&] { clicked = true; });
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
    QObject::disconnect(c);
    return clicked;
}

class DialogWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with no settings file, so Load yields the defaults, and with empty
        // frame targets, so nothing from an earlier test carries over.
        std::filesystem::remove_all(CConfig::SettingsPath());
        g_FrameTargets = {};
        CConfig().Load();
        CEventListDlg::InstallTarget();
        // The main frame creates its event window through this hook, which is why OpenEventWindow
        // can cast the result to CEventDispDlg.
        g_FrameTargets.createEventWnd = []() -> QWidget* { return new CEventDispDlg; };
        InstallPopupService(m_popups);
        ModalCatcher answers;  // a box of the main window's start, if any
        m_frame = std::make_unique<CMainFrame>();
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the popup boxes close, the frame is
        // destroyed, then the service and the targets are removed.
        for (QMessageBox* box : m_popups->Boxes()) box->close();
        m_frame.reset();
        InstallPopupService(nullptr);
        g_FrameTargets = {};
        std::filesystem::remove_all(CConfig::SettingsPath());
    }

    QMessageBox* OnePopup() {
        // Asks the service for one popup (motion detected on camera Gate) and waits until the list
        // holds exactly one exposed box. The result is null if none appeared, which callers check
        // with ASSERT_NE.
        m_popups->ShowPopupMessage(Mb("カメラ(Gate)で動体検知しました。"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_popups->Boxes().size() == 1; }));
        QMessageBox* popup = m_popups->Boxes().value(0);
        if (popup) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        }
        return popup;
    }
    // The event window, shown from the 表示 menu.
    CEventDispDlg* OpenEventWindow() {
        // The command creates the window through the hook installed in SetUp; the cast yields null
        // if the window is some other type.
        m_frame->OnCommand(Cmd::ID_VIEW_EVENTWND);
        auto* events = qobject_cast<CEventDispDlg*>(m_frame->EventWnd());
        if (events) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(events));
        }
        return events;
    }
    // The main window's 1画面 button.
    QAbstractButton* MainWindowButton() const {
        // The button is found through the action bound to ID_VIEW_1, so clicking it reaches the
        // same command a user's click would.
        return qobject_cast<QAbstractButton*>(
            m_frame->MainToolBar()->widgetForAction(m_frame->ButtonAction(Cmd::ID_VIEW_1)));
    }

    std::shared_ptr<CPopupBoxes> m_popups = std::make_shared<CPopupBoxes>();
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace

TEST_F(DialogWindowsTest, PopupsAndTheEventWindowTakeInputWhileADialogBlocksTheMainWindow) {
    CEventDispDlg* events = OpenEventWindow();
    ASSERT_NE(events, nullptr);
    QMessageBox* popup = OnePopup();
    ASSERT_NE(popup, nullptr);

    bool ran = false;
    // While the event-list dialog is modal, the click on the main toolbar must be dropped, while
    // clicks on the event window's clear button and the popup's OK still arrive. The popup's OK
    // frees its slot, so BusyCount falls to 0, and the dialog stays open until accept.
    OnModalDialog<CEventListDlg>([&](CEventListDlg& dlg) {
        ran = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_FALSE(ClickThroughWindow(MainWindowButton())) << "the dialog's own window is blocked";
        EXPECT_TRUE(ClickThroughWindow(events->ClearButton()));
        EXPECT_TRUE(ClickThroughWindow(popup->button(QMessageBox::Ok)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_popups->Slots().BusyCount() == 0; }));
        EXPECT_TRUE(dlg.isVisible());
        dlg.accept();
    });
    m_frame->OnCommand(Cmd::ID_SET_EVENT);  // イベント設定
    EXPECT_TRUE(ran);
    // VIEW still equal to 4 confirms that the blocked one-screen button had no effect on the main
    // window.
    EXPECT_EQ(g_Settings.VIEW, 4);
    // The popup's OK closed the only box, so the list is empty after the dialog ends.
    EXPECT_TRUE(m_popups->Boxes().isEmpty());
}

TEST_F(DialogWindowsTest, ABoxWithoutAnOwnerBlocksTheMainWindowButNotThePopups) {
    QMessageBox* popup = OnePopup();
    ASSERT_NE(popup, nullptr);
    bool ran = false;
    OnModalDialog<QMessageBox>([&](QMessageBox& box) {
        ran = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_FALSE(ClickThroughWindow(MainWindowButton()));
        EXPECT_TRUE(ClickThroughWindow(popup->button(QMessageBox::Ok)));
        box.done(QMessageBox::Ok);
    });
    // With a null owner the box has no parent window, yet it still blocks the main window while
    // the popup's OK goes through.
    MessageBox::Show(nullptr, Mb("録画フォルダを作成できません。"), QMessageBox::Critical);  // as a posted box
    EXPECT_TRUE(ran);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_popups->Slots().BusyCount() == 0; }));
}

// The window that has the keys once the activation of a window (as a click into it gives
// it) and what the filter does about it have settled.
QWidget* ActiveAfterActivating(QWidget* window) {
    // The 50 ms wait lets the activation, and any reaction to it, finish before the active window
    // is read.
    window->activateWindow();
    QTest::qWait(50);
    return QApplication::activeWindow();
}

TEST_F(DialogWindowsTest, AWaitingBoxTakesTheKeysBackFromTheEventWindowButNotFromAClickedPopup) {
    CEventDispDlg* events = OpenEventWindow();
    ASSERT_NE(events, nullptr);
    QMessageBox* popup = OnePopup();
    ASSERT_NE(popup, nullptr);
    // A popup waits for nothing: the event window keeps the keys.
    EXPECT_EQ(ActiveAfterActivating(events), events);

    bool ran = false;
    OnModalDialog<QMessageBox>([&](QMessageBox& box) {
        ran = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        // Inside the box, activating the event window hands the keys straight back to the box. A
        // popup keeps them, and activating the main window gives them to the box.
        EXPECT_EQ(ActiveAfterActivating(events), &box) << "the event window kept the keys";
        EXPECT_EQ(ActiveAfterActivating(popup), popup) << "a popup clicked into has the keys";
        EXPECT_EQ(ActiveAfterActivating(m_frame.get()), &box);

        // A click on the event window's button, activated between the press and the
        // release as a window manager does it: the click counts, then the keys go back.
        QPushButton* clear = events->ClearButton();
        bool cleared = false;
        QObject::connect(clear, &QPushButton::clicked, [&] { cleared = true; });
        const QPoint at = clear->mapTo(events, clear->rect().center());
        QTest::mousePress(events->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(ActiveAfterActivating(events), events) << "the keys went back while the button was held";
        QTest::mouseRelease(events->windowHandle(), Qt::LeftButton, {}, at);
        // The keys return after the release, not at once, so this waits rather than checking
        // immediately.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }));
        EXPECT_TRUE(cleared) << "the click on the event window was lost";
        box.done(QMessageBox::Ok);
    });
    MessageBox::Show(m_frame.get(), Mb("設定を保存しました。"));
    EXPECT_TRUE(ran);
    // Once the box is closed, the event window keeps the keys again.
    EXPECT_EQ(ActiveAfterActivating(events), events);
}

TEST_F(DialogWindowsTest, DialogsAndBoxesHaveOnlyADialogsButtonsAndStayOnTop) {
    struct Seen {
        Qt::WindowFlags flags;
        bool fixedSize;
    };
    // A window counts as fixed-size when its minimum and maximum sizes are equal.
    auto look = [](QWidget& w) { return Seen{w.windowFlags(), w.minimumSize() == w.maximumSize()}; };
    Seen list{}, settingsList{}, box{};
    OnModalDialog<CEventListDlg>([&](CEventListDlg& d) {
        list = look(d);
        d.accept();
    });
    m_frame->OnCommand(Cmd::ID_SET_EVENT);
    OnModalDialog<CCameraSetListDlg>([&](CCameraSetListDlg& d) {
        settingsList = look(d);
        d.accept();
    });
    // The settings list dialog is built with empty camera lists and run with exec directly; the
    // callback registered above records its flags and closes it.
    CCameraSetListDlg(std::vector<CNCamera>{}, std::vector<CCamera>{}, std::vector<CCgi>{}, m_frame.get()).exec();
    OnModalDialog<QMessageBox>([&](QMessageBox& b) {
        box = look(b);
        b.done(QMessageBox::Ok);
    });
    MessageBox::Show(m_frame.get(), Mb("設定を保存しました。"));
    // The popup is inspected as it stands, without a modal loop.
    const Seen popup = look(*OnePopup());

    // All four windows must lack a minimise button, stay on top, and have a close button or a
    // system menu.
    for (const Seen& s : {list, settingsList, box, popup}) {
        EXPECT_FALSE(s.flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_TRUE(s.flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(s.flags.testFlag(Qt::WindowCloseButtonHint) || s.flags.testFlag(Qt::WindowSystemMenuHint));
    }
    // All except the settings list must also lack a maximise button and be fixed in size.
    for (const Seen& s : {list, box, popup}) {
        EXPECT_FALSE(s.flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(s.fixedSize);
    }
    // The settings list has a size grip: it may be resized and maximised.
    EXPECT_TRUE(settingsList.flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(settingsList.fixedSize);
}

TEST_F(DialogWindowsTest, ADialogMinimisedByTheWindowManagerComesBackWithTheMainWindow) {
    bool restored = false;
    OnModalDialog<CEventListDlg>([&](CEventListDlg& dlg) {
        // As a window manager minimises a dialog: with the window it belongs to.
        m_frame->setWindowState(Qt::WindowMinimized);
        dlg.setWindowState(Qt::WindowMinimized);
        restored = QTest::qWaitFor([&] { return !dlg.isMinimized() && !m_frame->isMinimized(); });
        dlg.accept();
    });
    m_frame->OnCommand(Cmd::ID_SET_EVENT);
    EXPECT_TRUE(restored);
}
