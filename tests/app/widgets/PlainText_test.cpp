// Texts from outside the station that look like markup, through each widget that shows
// one: every such label and box is plain text and shows the text as it came.

#include "app/Settings.h"
#include "app/UserNotices.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "app/widgets/QtUserNotices.h"
#include "cameras/CameraMapData.h"
#include "cameras/widgets/MapCtlBar.h"
#include "events/PopupService.h"
#include "events/widgets/PopupBoxes.h"
#include "support/widgets/CameraWindowTest.h"
#include "ui/DravelinView.h"
#include "video/playback/widgets/PlayView.h"
#include "video/screens/FrameReports.h"
#include "video/screens/widgets/CameraView.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Markup a camera name can hold (36 bytes at most), a double-byte character inside.
const std::string kMarkup = Mb("<b>門</b><font color=red>1</font>");

// plain is true only when the widget is set to show plain text.
struct Shown {
    bool plain = false;
    QString text;      // what the widget holds
    QString expected;  // what it should hold: the text as it came, in its place
};

Shown OfLabel(const QLabel* label, const QString& expected) {
    return {label->textFormat() == Qt::PlainText, label->text(), expected};
}

class PlainTextTest : public CameraWindowTest {
protected:
    // With no box caught, this returns an empty Shown whose plain flag is false, so the case fails
    // on plainness instead of indexing an empty list.
    Shown LastBox(const QString& expected) {
        if (m_modals.Boxes().empty()) return {};
        const ModalCatcher::Box& box = m_modals.Boxes().back();
        return {box.plain, box.text, expected};
    }
};

}  // namespace

TEST_F(PlainTextTest, EveryWidgetShowingOutsideTextShowsItAsPlainText) {
    const QString markup = QStr(kMarkup);
    struct Case {
        const char* widget;
        std::function<Shown()> show;
    };
    const Case cases[] = {
        {"a message box (refusals, paths, replies)",
         [&] {
             MessageBox::Error(nullptr, kMarkup);
             return LastBox(markup);
         }},
        {"a box a worker posted (mail server replies, camera names)",
         [&] {
             // The notice service is installed only for this case. The posted box arrives later,
             // so the test waits up to 5 s for the count to grow.
             CQtUserNotices::Install();
             UserNotices().PostMessageBox(kMarkup, NoticeIcon::Error);
             const std::size_t before = m_modals.Boxes().size();
             EXPECT_TRUE(QTest::qWaitFor([&] { return m_modals.Boxes().size() > before; }, 5000));
             CQtUserNotices::Uninstall();
             return LastBox(markup);
         }},
        {"an event's popup",
         [&] {
             // A fresh popup service is used for this case. Afterwards its popups are cleared, the
             // boxes closed and the deferred deletes flushed before the service is uninstalled.
             auto popups = std::make_shared<CPopupBoxes>();
             InstallPopupService(popups);
             PopupService()->ShowPopupMessage(kMarkup);
             EXPECT_TRUE(QTest::qWaitFor([&] { return !popups->Boxes().isEmpty(); }, 5000));
             Shown shown;
             if (!popups->Boxes().isEmpty()) {
                 const QMessageBox* box = popups->Boxes().first();
                 shown = {box->textFormat() == Qt::PlainText, box->text(), markup};
             }
             PopupService()->ClearPopupMessages();
             for (QMessageBox* box : popups->Boxes()) box->close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             InstallPopupService(nullptr);
             return shown;
         }},
        {"a live screen's caption (the camera's name)",
         [&] {
             QLabel* caption = Frame().View()->CameraView()->NameLabel(0);
             // Slot 0 is filled with the name and marked connected, screen 0 is pointed at it, and
             // a repaint is requested. The caption is read once it has text.
             SlotFill fill;
             fill.name = kMarkup;
             fill.screen = 0;
             (*g_CamSlot)[0].Fill(fill);
             (*g_CamSlot)[0].SetState(kSlotConnected);
             g_ViewSlot[0].slotIndex = 0;
             g_ViewSlot[0].freeMark = ScreenState::kInUse;
             g_ViewSlot[0].RequestRepaint();
             EXPECT_TRUE(QTest::qWaitFor([&] { return !caption->text().isEmpty(); }, 5000));
             const Shown shown = OfLabel(caption, markup);
             // ResetAll clears the slots so later cases start from empty slots.
             g_CamSlot->ResetAll();
             return shown;
         }},
        {"a playback screen's caption (the file's name)",
         [&] {
             QLabel* caption = Frame().View()->PlayView()->NameLabel(0);
             // The playback caption is set directly with the markup.
             caption->setText(markup);
             return OfLabel(caption, markup);
         }},
        {"the map bar's map name (the map data file)",
         [&] {
             CMapData map;
             map.mapName = kMarkup;
             map.mapPicture = "/plan.jpg";
             map.iconPicture = "/icon.jpg";
             // The frame is destroyed so that the next Frame() builds a new main window, which
             // loads the map data set here.
             m_frame.reset();
             CCameraMapData().SetData({map});
             theCameraMapData.Create();  // the next main window loads it
             Frame();
             return OfLabel(theMapCtlBar->MapName(), markup);
         }},
        {"the status bar's recording folder (the settings file)",
         [&] {
             Frame();
             g_Settings.NOWDIR = kMarkup;
             FrameReports::RefreshStatus();
             // Status part 2 must hold the recording-folder prefix followed by the markup
             // unchanged.
             return OfLabel(Frame().StatusPart(2), QU8("録画ディレクトリ:") + markup);
         }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the widget's description to any failure in this case.
        SCOPED_TRACE(c.widget);
        const Shown shown = c.show();
        EXPECT_TRUE(shown.plain);
        EXPECT_EQ(shown.text, shown.expected);
    }
}
