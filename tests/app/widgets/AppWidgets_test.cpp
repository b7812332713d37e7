/*
 * Checks several small widgets separately. It covers the start-up dialog's three-tick countdown
 * and how its picture is scaled, and the link label's rule for its target and its
 * press-and-release handling. It also covers the about dialog's two links and the buffer-length
 * rule applied to a chosen folder path.
 */
#include "app/StartupState.h"
#include "app/widgets/AboutDlg.h"
#include "app/widgets/BrowseForFolder.h"
#include "app/widgets/InitDlg.h"
#include "app/widgets/LinkStatic.h"

#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(InitDlg, ThirdTickShowsTheMainWindowAndEnds) {
    // The flag is set to 1 first, so that the check after the third tick shows the dialog itself
    // cleared it.
    g_bInitDlgShowing = 1;
    QMainWindow main;
    bool shown = false;
    CInitDlg dlg([&] {
        shown = true;
        main.show();
    });
    dlg.show();
    // The ticks are called directly rather than through a timer, so the test controls how many
    // there are. After two ticks nothing has happened yet; the third runs the callback, clears the
    // flag and hides the dialog.
    dlg.OnTimerTick();
    dlg.OnTimerTick();
    EXPECT_FALSE(shown);
    EXPECT_EQ(g_bInitDlgShowing, 1);
    EXPECT_TRUE(dlg.isVisible());
    dlg.OnTimerTick();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(g_bInitDlgShowing, 0);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(InitDlg, PictureIsStretchedOverTheWholeDialog) {
    CInitDlg dlg(nullptr);
    EXPECT_EQ(dlg.Picture().size(), QSize(CInitDlg::kWidth, CInitDlg::kHeight));
    // The picture's last pixel is 412, 247, so it is 413 by 248, and 826 by 496 is exactly twice
    // that. Screen pixel 824, 494 then maps to picture pixel 412, 247.
    dlg.resize(826, 496);
    QImage shot = dlg.grab().toImage();
    QImage picture = dlg.Picture().toImage();
    // The corners of the double-size dialog show the corners of the picture.
    EXPECT_EQ(shot.pixelColor(1, 1), picture.pixelColor(0, 0));
    EXPECT_EQ(shot.pixelColor(824, 494), picture.pixelColor(412, 247));
}

TEST(LinkStatic, TextWithoutColonIsAMailAddress) {
    EXPECT_EQ(CLinkStatic::LinkTarget("info@example.jp"), "mailto:info@example.jp");
    // An empty text has no colon either, so it still gets the mailto: prefix.
    EXPECT_EQ(CLinkStatic::LinkTarget(""), "mailto:");
    EXPECT_EQ(CLinkStatic::LinkTarget("https://example.jp/"), "https://example.jp/");
}

TEST(LinkStatic, ReleasingOutsideOpensNothingAndRestoresTheColour) {
    CLinkStatic link(QStringLiteral("https://example.jp/"));
    link.resize(100, 20);
    QSignalSpy opened(&link, &CLinkStatic::opened);
    // Entering the widget turns the text to the hover colour before the press.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&link, &enter);
    EXPECT_EQ(link.TextColour(), CLinkStatic::kHoverColour);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&link, &press);
    EXPECT_TRUE(link.IsPressed());
    // The release lands at x 300, outside the 100-wide widget, so opened must not be emitted. The
    // release still ends the press and puts the colour back to normal.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(300, 5), QPointF(300, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&link, &release);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_FALSE(link.IsPressed());
    EXPECT_EQ(link.TextColour(), CLinkStatic::kNormalColour);
}

TEST(AboutDlg, HasBothLinks) {
    CAboutDlg dlg;
    EXPECT_EQ(dlg.HomePageLink()->text(), QString::fromUtf8(CAboutDlg::kHomePage));
    EXPECT_EQ(CLinkStatic::LinkTarget(dlg.MailLink()->text()), QStringLiteral("mailto:") + QString::fromUtf8(CAboutDlg::kMailAddress));
}

TEST(BrowseForFolder, PathMustFitTheBuffer) {
    std::string path = "unchanged";
    EXPECT_EQ(AcceptChosenFolder("/home/abcd", path, 10), 1);  // 10 characters do not fit 10 bytes
    EXPECT_EQ(path, "unchanged");
    // Nine characters plus the terminating byte fill the 10 bytes exactly, so this call is
    // accepted with 0 and path takes the new value.
    EXPECT_EQ(AcceptChosenFolder("/home/abc", path, 10), 0);
    EXPECT_EQ(path, "/home/abc");
}
