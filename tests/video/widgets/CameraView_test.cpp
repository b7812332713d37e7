/*
 * Tests the camera grid widget's layout and screen selection. Each test sets fields of the global
 * g_Settings and calls ApplyLayout or OnSize. It then compares every tile's frame, caption, status
 * box and picture geometry with what CalcPaneRects and PlaceTile compute from the same inputs.
 * Settings are global, so SetUp clears them before each test to keep one test's layout from
 * leaking into the next. The selection tests use real mouse clicks, the screenSelected signal and
 * caption pixel colours read back from grabbed widgets.
 */
#include "video/widgets/CameraView.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "video/ScreenSelection.h"
#include "video/widgets/PicStatic.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class CameraViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing the saved settings before Load means every test starts from no saved file.
        std::filesystem::remove_all(CConfig::SettingsPath());
        CConfig().Load();
        // The selected live screen is a separate global from g_Settings, so it needs its own
        // reset; later tests expect it to be 0 after clicks that select nothing.
        g_nSelectedLiveScreen = 0;
    }

    // Expects every tile where the grid arithmetic puts it.
    void ExpectTilesPlaced(const CCameraView& grid) {
        // Recomputes the panes from the same values the widget reads, including its current width
        // and height, so the expectation follows whatever size the test resized to.
        PaneRects rects = CalcPaneRects({g_Settings.VIEW, g_Settings.g_nSelectedCamera, g_Settings.SCROLLVIEW,
                                         g_Settings.g_nScrollPage, grid.width(), grid.height()});
        auto qrect = [](const Box& b) { return QRect(b.x, b.y, b.width, b.height); };
        for (int i = 0; i < kLiveScreens; ++i) {
            SCOPED_TRACE(i);
            // Layout also writes each pane into g_Settings.g_PaneRect; only its right and bottom
            // edges are compared here.
            EXPECT_EQ(g_Settings.g_PaneRect[i].right, rects[i].right);
            EXPECT_EQ(g_Settings.g_PaneRect[i].bottom, rects[i].bottom);
            // PlaceTile splits one pane into the four child boxes; the full-screen setting is an
            // int, so it is turned into a bool here.
            const TileBoxes b = PlaceTile(rects[i], g_Settings.g_bFullScreen == 1);
            EXPECT_EQ(grid.Frame(i)->geometry(), qrect(b.frame));
            EXPECT_EQ(grid.NameLabel(i)->geometry(), qrect(b.label));
            EXPECT_EQ(grid.StatusBox(i)->geometry(), qrect(b.status));
            EXPECT_EQ(grid.Picture(i)->geometry(), qrect(b.picture));
        }
    }

    static int TilesShown(const CCameraView& grid) {
        int shown = 0;
        // A tile counts as shown only when its picture has a non-empty size, so tiles a layout
        // leaves out must end up with an empty geometry.
        for (int i = 0; i < kLiveScreens; ++i) shown += !grid.Picture(i)->size().isEmpty();
        return shown;
    }
};

}  // namespace

TEST_F(CameraViewTest, EveryLayoutAtTwoSizes) {
    CCameraView grid;
    grid.show();
    const struct {
        int view, tiles;
    } layouts[] = {{1, 1}, {4, 4}, {6, 6}, {9, 9}, {10, 10}, {13, 13}, {16, 16}, {2, 0}};
    // The uneven 801x601 size checks that the widget and CalcPaneRects divide leftover pixels the
    // same way.
    for (QSize size : {QSize(801, 601), QSize(1280, 720)}) {
        grid.resize(size);
        for (auto l : layouts) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " view " << l.view);
            g_Settings.VIEW = l.view;
            g_Settings.g_nSelectedCamera = 3;
            grid.ApplyLayout(0);
            ExpectTilesPlaced(grid);
            EXPECT_EQ(TilesShown(grid), l.tiles);
        }
    }
    // The one-screen layout shows the selected camera's screen.
    g_Settings.VIEW = 1;
    // The widget is still 1280x720 from the last pass of the loop.
    grid.ApplyLayout(0);
    // With g_nSelectedCamera still 3, screen index 2 fills the widget, so camera numbers count
    // from one; the picture starts 24 pixels down and is 720 - 25 = 695 high.
    EXPECT_EQ(grid.Picture(2)->geometry(), QRect(0, 24, 1280, 720 - 25));
}

TEST_F(CameraViewTest, TheLastPageAtNineScreensShowsScreen63Alone) {
    CCameraView grid;
    // Three by three panes on 900x600 are 300 by 200 each.
    grid.resize(900, 600);
    grid.show();
    g_Settings.VIEW = 9;
    g_Settings.SCROLLVIEW = 1;
    g_Settings.g_nScrollPage = 7;  // screens 63..71: only 63 exists
    grid.ApplyLayout(0);
    ExpectTilesPlaced(grid);
    EXPECT_EQ(TilesShown(grid), 1);
    // Screen 63 takes the first slot of the page, at the top left, even though the page's other
    // eight slots stay empty.
    EXPECT_EQ(grid.Frame(63)->geometry(), QRect(0, 0, 300, 200));
}

TEST_F(CameraViewTest, FullScreenTilesHaveNoCaptionOrLamp) {
    CCameraView grid;
    grid.resize(800, 600);
    // The flag is set before the first layout, and the grid is never shown.
    g_Settings.g_bFullScreen = 1;
    grid.ApplyLayout(0);
    ExpectTilesPlaced(grid);
    // Here the panes are 400 by 300, and in full screen screen 1's picture covers its whole pane
    // at x 400.
    EXPECT_EQ(grid.Picture(1)->geometry(), QRect(400, 0, 400, 300));
    EXPECT_TRUE(grid.NameLabel(1)->size().isEmpty());
    g_Settings.g_bFullScreen = 0;
    // OnSize places the tiles again without ApplyLayout and picks up the changed full-screen flag.
    grid.OnSize();
    // Outside full screen, the caption starts 38 pixels into the pane that begins at x 400 and is
    // 24 pixels high.
    EXPECT_EQ(grid.NameLabel(1)->geometry(), QRect(438, 0, 363, 24));
}

TEST_F(CameraViewTest, ClickSelectsAScreenAndItsCaptionTurnsBlue) {
    CCameraView grid;
    grid.resize(800, 600);
    grid.show();
    // Pixel colours come from grabbing the widgets, so the window must be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.NameLabel(0)->setText(QStringLiteral("cam-A"));
    grid.NameLabel(2)->setText(QStringLiteral("cam-B"));
    QSignalSpy selected(&grid, &CCameraView::screenSelected);

    auto background = [&](int screen) { return grid.NameLabel(screen)->grab().toImage().pixelColor(10, 12); };
    // Screen 0 starts out selected because SetUp reset the selection to 0, so its caption is blue
    // and the others are dark grey.
    EXPECT_EQ(background(0), QColor(0, 0, 255));
    EXPECT_EQ(background(2), QColor(17, 17, 17));

    // Clicking the picture, not the caption, must move the selection and emit screenSelected once
    // with the screen index.
    QTest::mouseClick(grid.Picture(2), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(g_nSelectedLiveScreen, 2);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 2);
    EXPECT_EQ(background(2), QColor(0, 0, 255));
    EXPECT_EQ(background(0), QColor(17, 17, 17));
    // CaptionColoursOf gives no value when a caption keeps its ordinary colours; the selected
    // caption has black text and the others white.
    auto colours = CCameraView::CaptionColoursOf(2);
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->text, QColor(Qt::black));
    EXPECT_EQ(CCameraView::CaptionColoursOf(0)->text, QColor(Qt::white));
    // Captions past the 16th screen and captions outside the camera view keep their colours.
    EXPECT_FALSE(CCameraView::CaptionColoursOf(20));
    // A non-zero current view leaves the camera view, where no caption is recoloured and FindSlot
    // gives -1.
    g_Settings.g_nCurrentView = 1;
    EXPECT_FALSE(CCameraView::CaptionColoursOf(2));
    EXPECT_EQ(grid.Picture(3)->FindSlot(), -1);
    g_Settings.g_nCurrentView = 0;
}

TEST_F(CameraViewTest, ScreensPastTheSixteenthSelectNothing) {
    CCameraView grid;
    grid.resize(800, 600);
    grid.show();
    g_Settings.VIEW = 4;
    g_Settings.SCROLLVIEW = 1;
    g_Settings.g_nScrollPage = 4;  // screens 16..19
    grid.ApplyLayout(0);
    QSignalSpy selected(&grid, &CCameraView::screenSelected);
    // Screen 16 has no slot, so clicking it must neither change the selection nor emit the signal,
    // while screen 15 still maps to slot 15.
    EXPECT_EQ(grid.Picture(16)->FindSlot(), -1);
    QTest::mouseClick(grid.Picture(16), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(g_nSelectedLiveScreen, 0);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(grid.Picture(15)->FindSlot(), 15);
}
