/*
 * Drives the camera grid through its layouts, paging, selection and tile drawing. It checks widget
 * geometry against CalcPaneRects and PlaceTile, and checks pixel colours grabbed from painted
 * tiles. CameraViewTest starts each test with no settings file and screen 0 selected. TileTest
 * adds a shown 800 x 600 grid and fills camera slots with Connect. It feeds frames through
 * ShowFrame as a receive thread would, and afterwards resets every global live screen and camera
 * slot.
 */
#include "video/screens/widgets/CameraView.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "video/JpegFixtures.h"
#include "video/network/CamSlotTable.h"
#include "video/screens/Div.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/widgets/PicStatic.h"
#include "video/screens/widgets/ViewDlg.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

class CameraViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the settings file removed first, Load finds nothing saved, so no value from an
        // earlier run or test carries over.
        std::filesystem::remove_all(CConfig::SettingsPath());
        CConfig().Load();
        g_nSelectedLiveScreen = 0;
    }

    // Expects every tile where the grid arithmetic puts it.
    void ExpectTilesPlaced(const CCameraView& grid) {
        // The expected rectangles come from the inputs the grid reads: layout, selected camera,
        // scroll flag, scroll page and the grid's own size.
        PaneRects rects = CalcPaneRects({g_Settings.VIEW, g_Settings.g_nSelectedCamera, g_Settings.SCROLLVIEW,
                                         g_Settings.g_nScrollPage, grid.width(), grid.height()});
        auto qrect = [](const Box& b) { return QRect(b.x, b.y, b.width, b.height); };
        for (int i = 0; i < kLiveScreenCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g_Settings.g_PaneRect[i].right, rects[i].right);
            EXPECT_EQ(g_Settings.g_PaneRect[i].bottom, rects[i].bottom);
            // The frame, caption, status box and picture must each sit where PlaceTile puts them
            // for the full-screen flag; of the stored pane rectangle only right and bottom are
            // compared.
            const TileBoxes b = PlaceTile(rects[i], g_Settings.g_bFullScreen == 1);
            EXPECT_EQ(grid.Frame(i)->geometry(), qrect(b.frame));
            EXPECT_EQ(grid.NameLabel(i)->geometry(), qrect(b.label));
            EXPECT_EQ(grid.StatusBox(i)->geometry(), qrect(b.status));
            EXPECT_EQ(grid.Picture(i)->geometry(), qrect(b.picture));
        }
    }

    static int TilesShown(const CCameraView& grid) {
        int shown = 0;
        // A tile counts as shown when its picture widget has a non-empty size.
        for (int i = 0; i < kLiveScreenCount; ++i) shown += !grid.Picture(i)->size().isEmpty();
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
    grid.ApplyLayout(0);
    // At 1280 x 720 the picture begins 24 pixels down, below its caption, and is 695 pixels tall.
    EXPECT_EQ(grid.Picture(2)->geometry(), QRect(0, 24, 1280, 720 - 25));
}

TEST_F(CameraViewTest, TheLastPageAtNineScreensShowsScreen63Alone) {
    CCameraView grid;
    grid.resize(900, 600);
    grid.show();
    g_Settings.VIEW = 9;
    g_Settings.SCROLLVIEW = 1;
    g_Settings.g_nScrollPage = 7;  // screens 63..71: only 63 exists
    grid.ApplyLayout(0);
    ExpectTilesPlaced(grid);
    EXPECT_EQ(TilesShown(grid), 1);
    // At 900 x 600 the 3 x 3 grid has 300 x 200 cells, and screen 63 takes the first one.
    EXPECT_EQ(grid.Frame(63)->geometry(), QRect(0, 0, 300, 200));
}

TEST_F(CameraViewTest, FullScreenTilesHaveNoCaptionOrLamp) {
    CCameraView grid;
    grid.resize(800, 600);
    g_Settings.g_bFullScreen = 1;
    grid.ApplyLayout(0);
    ExpectTilesPlaced(grid);
    // In full screen, screen 1's picture fills the whole top-right quarter, with no room left for
    // a caption.
    EXPECT_EQ(grid.Picture(1)->geometry(), QRect(400, 0, 400, 300));
    EXPECT_TRUE(grid.NameLabel(1)->size().isEmpty());
    g_Settings.g_bFullScreen = 0;
    // OnSize lays the tiles out again without ApplyLayout. Screen 1's caption comes back 38 pixels
    // right of its cell's left edge at 400.
    grid.OnSize();
    EXPECT_EQ(grid.NameLabel(1)->geometry(), QRect(438, 0, 363, 24));
}

TEST_F(CameraViewTest, ClickSelectsAScreenAndItsCaptionTurnsBlue) {
    CCameraView grid;
    grid.resize(800, 600);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.NameLabel(0)->setText(QStringLiteral("cam-A"));
    grid.NameLabel(2)->setText(QStringLiteral("cam-B"));
    QSignalSpy selected(&grid, &CCameraView::screenSelected);

    auto background = [&](int screen) { return grid.NameLabel(screen)->grab().toImage().pixelColor(10, 12); };
    // Screen 0 is selected by SetUp, so only its caption is blue; the others are dark grey 17, 17,
    // 17.
    EXPECT_EQ(background(0), QColor(0, 0, 255));
    EXPECT_EQ(background(2), QColor(17, 17, 17));

    // A click selects the screen in g_nSelectedLiveScreen and emits screenSelected once with its
    // index. The blue caption with black text moves to it, and the other captions get white text
    // on grey.
    QTest::mouseClick(grid.Picture(2), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(g_nSelectedLiveScreen, 2);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 2);
    EXPECT_EQ(background(2), QColor(0, 0, 255));
    EXPECT_EQ(background(0), QColor(17, 17, 17));
    auto colours = CCameraView::CaptionColoursOf(2);
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->text, QColor(Qt::black));
    EXPECT_EQ(CCameraView::CaptionColoursOf(0)->text, QColor(Qt::white));
    // Captions past the 16th screen and captions outside the camera view keep their colours.
    EXPECT_FALSE(CCameraView::CaptionColoursOf(20));
    // With g_nCurrentView at 1, captions get no colours and screen 3's picture maps to no slot;
    // the view goes back to 0 afterwards.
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
    // Screen 16 maps to no slot, so the click leaves screen 0 selected and emits nothing. Screen
    // 15, the sixteenth, still maps to slot 15.
    EXPECT_EQ(grid.Picture(16)->FindSlot(), -1);
    QTest::mouseClick(grid.Picture(16), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(g_nSelectedLiveScreen, 0);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(grid.Picture(15)->FindSlot(), 15);
}

namespace {

// A picture whose top-left quadrant is red and the rest blue.
jpegtest::Bytes RedCornerJpeg(int width, int height) {
    jpegtest::Image image = jpegtest::Solid(width, height, {0, 0, 255});
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = 255, p[2] = 0;
        }
    // Quality 95 keeps the quarters near enough to pure red and blue for the thresholds of IsRed
    // and IsBlue.
    return jpegtest::Cjpeg(image, {"-quality", "95"});
}

bool IsRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool IsBlue(QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }

class TileTest : public CameraViewTest {
protected:
    void SetUp() override {
        CameraViewTest::SetUp();
        m_grid = std::make_unique<CCameraView>();
        m_grid->resize(800, 600);
        m_grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_grid.get()));
    }
    void TearDown() override {
        // The grid goes before the global screens and camera slots are reset, so the next test
        // starts with every screen and slot reset.
        m_grid.reset();
        for (ScreenState& s : g_ViewSlot) s.Reset();
        g_CamSlot->ResetAll();
    }

    // Puts a connected camera of the record mode on the screen through slot.
    static void Connect(int screen, int slot, int recordMode, int analog = 0) {
        // The slot is filled and marked connected before the screen is pointed at it and marked in
        // use.
        SlotFill fill;
        fill.analog = analog;
        fill.name = "cam";
        fill.screen = screen;
        fill.config.recordMode = recordMode;
        CAMSLOT& s = (*g_CamSlot)[slot];
        s.Fill(fill);
        s.SetState(kSlotConnected);
        g_ViewSlot[screen].slotIndex = slot;
        g_ViewSlot[screen].freeMark = ScreenState::kInUse;
    }

    // Shows a frame on a screen as a receive thread would, and lets the tile repaint.
    void ShowFrame(const jpegtest::Bytes& jpeg, int flip, int screen = 0) {
        // Drawing runs on its own thread and is joined before processEvents, so the tile handles
        // the repaint from the draw on this thread.
        g_ViewSlot[screen].freeMark = ScreenState::kInUse;
        std::thread([&] {
            EXPECT_TRUE(CDiv::DrawJpeg(jpeg.data(), jpeg.size(), g_ViewSlot[screen], nullptr, -1, 0, 0, 0, 0, flip,
                                       CDiv::kNoTime));
        }).join();
        QCoreApplication::processEvents();
    }
    QImage Picture(int screen) { return m_grid->Picture(screen)->grab().toImage(); }
    // The status box's lamp pixel here is compared with LampImage's pixel 9, 9.
    QColor LampAt(int screen) { return m_grid->StatusBox(screen)->grab().toImage().pixelColor(2 + 8 + 9, 2 + 9); }

    std::unique_ptr<CCameraView> m_grid;
};

}  // namespace

TEST_F(TileTest, FreeAndConnectingScreens) {
    QImage free = Picture(0);
    // A free tile is dark grey at its centre, and its lamp is a grey with equal red and blue.
    EXPECT_EQ(free.pixelColor(free.width() / 2, free.height() / 2), QColor(17, 17, 17));
    const QColor grey = LampAt(0);
    EXPECT_EQ(grey.red(), grey.blue());

    g_ViewSlot[1].freeMark = ScreenState::kInUse;  // connected, nothing received yet
    g_ViewSlot[1].RequestRepaint();
    QCoreApplication::processEvents();
    QImage connecting = Picture(1);
    // An in-use screen with no picture yet is black near its bottom-right corner and has the same
    // grey lamp.
    EXPECT_EQ(connecting.pixelColor(connecting.width() - 5, connecting.height() - 5), QColor(Qt::black));
    EXPECT_EQ(LampAt(1), grey);
    // The text starts 10 pixels in: white shows only there.
    bool white = false;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 80; ++x) white |= connecting.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(white);
}

TEST_F(TileTest, LampOfEachState) {
    const jpegtest::Bytes jpeg = RedCornerJpeg(64, 48);
    auto lamp = [](Lamp l) { return CPicStatic::LampImage(l).pixelColor(9, 9); };
    struct Case {
        const char* name;
        int recordMode, liveState;
        Lamp lamp;
    } cases[] = {
        {"not recording", 0, 3, Lamp::Blue},   {"recording, idle", 1, 0, Lamp::Green},
        {"motion frames", 2, 1, Lamp::Red},    {"moving to a preset", 2, 2, Lamp::Red},
        {"frame recorded", 1, 3, Lamp::Red},   {"recording on motion, idle", 2, 0, Lamp::Green},
    };
    EXPECT_EQ(LampAt(0), lamp(Lamp::Grey));  // free
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_CamSlot->ResetAll();
        Connect(0, 5, c.recordMode);
        ShowFrame(jpeg, 0);
        // The live state is set after the frame. DrawStatusIcon then asks for the lamp to be
        // redrawn, which happens in processEvents.
        g_ViewSlot[0].liveState = c.liveState;
        CPicStatic::DrawStatusIcon(0);  // from a receive thread, in the station
        QCoreApplication::processEvents();
        EXPECT_EQ(LampAt(0), lamp(c.lamp));
    }
    // The four lamps differ.
    EXPECT_NE(lamp(Lamp::Grey), lamp(Lamp::Blue));
    EXPECT_NE(lamp(Lamp::Blue), lamp(Lamp::Green));
    EXPECT_NE(lamp(Lamp::Green), lamp(Lamp::Red));
}

TEST_F(TileTest, AFailedConnectionShowsDarkBlueWithItsText) {
    Connect(2, 0, 1);
    (*g_CamSlot)[0].connectError = 1;
    ShowFrame(RedCornerJpeg(64, 48), 0, 2);  // an old picture does not show through
    // With connectError set, the tile is dark blue 0, 0, 204 with white text near its top-left,
    // and the lamp stays grey.
    QImage shot = Picture(2);
    EXPECT_EQ(shot.pixelColor(shot.width() - 5, shot.height() - 5), QColor(0, 0, 204));
    EXPECT_EQ(LampAt(2), CPicStatic::LampImage(Lamp::Grey).pixelColor(9, 9));
    bool white = false;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 100; ++x) white |= shot.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(white);
}

TEST_F(TileTest, APictureIsPaintedFromItsScreenTurnedWhenFlipped) {
    const jpegtest::Bytes jpeg = RedCornerJpeg(64, 48);
    ShowFrame(jpeg, 0);
    QImage shot = Picture(0);
    const int w = shot.width(), h = shot.height();
    // Points an eighth in from opposite corners lie well inside the red quarter and the blue area.
    EXPECT_TRUE(IsRed(shot.pixelColor(w / 8, h / 8)));
    EXPECT_TRUE(IsBlue(shot.pixelColor(w - w / 8, h - h / 8)));

    // Flip 1 turns the picture by 180 degrees, so red moves to the bottom-right and blue to the
    // top-left.
    ShowFrame(jpeg, 1);
    shot = Picture(0);
    EXPECT_TRUE(IsRed(shot.pixelColor(w - w / 8, h - h / 8)));
    EXPECT_TRUE(IsBlue(shot.pixelColor(w / 8, h / 8)));
}

TEST_F(TileTest, PagingWithScreen63InUseAtNineScreens) {
    g_Settings.VIEW = 9;
    g_Settings.SCROLLVIEW = 1;
    g_Settings.SCROLLVIEWTIME = 1;
    g_Settings.g_nScrollCountdown = 0;
    m_grid->ApplyLayout(0);
    g_ViewSlot[63].freeMark = ScreenState::kInUse;
    // Screen 63 alone in use gives 64, so eight pages of nine are needed, and page 7 holds screen
    // 63 alone.
    EXPECT_EQ(CCameraView::ScreensInUse(), 64);
    std::vector<int> pages;
    for (int tick = 0; tick < 18; ++tick) {
        m_grid->OnTimer();
        EXPECT_EQ(g_Settings.g_bPageChanging, 0);
        if (pages.empty() || pages.back() != g_Settings.g_nScrollPage) pages.push_back(g_Settings.g_nScrollPage);
        if (g_Settings.g_nScrollPage == 7) {
            // On page 7, screen 63 takes the first cell, 800 / 3 by 600 / 3 truncated to 266 x
            // 200. Screen 62, from page 6, is hidden.
            EXPECT_EQ(m_grid->Frame(63)->geometry(), QRect(0, 0, 266, 200));
            EXPECT_TRUE(m_grid->Frame(62)->size().isEmpty());
        }
    }
    // Ten pages in 18 ticks is one change every two ticks, wrapping from page 7 back to 0.
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));

    // Only screens 0..8 in use: one page, no change.
    g_ViewSlot[63].freeMark = ScreenState::kFree;
    g_ViewSlot[8].freeMark = ScreenState::kInUse;
    g_Settings.g_nScrollPage = 0;
    m_grid->ApplyLayout(0);
    for (int tick = 0; tick < 6; ++tick) m_grid->OnTimer();
    EXPECT_EQ(g_Settings.g_nScrollPage, 0);
}

TEST_F(TileTest, ViewerOpensAtThePictureSizeAndFollowsItsOwnSize) {
    const jpegtest::Bytes jpeg = RedCornerJpeg(640, 480);
    ShowFrame(jpeg, 0);
    // The click selects screen 0. The double click opens a CViewDlg as a child of its picture,
    // sized to the 640 x 480 frame, and opens the screen's second target.
    QTest::mouseClick(m_grid->Picture(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseDClick(m_grid->Picture(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    auto viewers = m_grid->Picture(0)->findChildren<CViewDlg*>();
    ASSERT_EQ(viewers.size(), 1);
    CViewDlg* viewer = viewers[0];
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->size(), QSize(640, 480));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Viewer - 640 * 480"));
    EXPECT_TRUE(g_ViewSlot[0].SecondTargetOpen());

    // Resizing the viewer changes its title and the second target's area, and the next frame is
    // decoded at that size into SecondPicture.
    viewer->resize(320, 200);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Viewer - 320 * 200"));
    EXPECT_EQ(g_ViewSlot[0].SecondArea(), (ScreenSize{320, 200}));
    ShowFrame(jpeg, 0);  // the next frame is decoded for the viewer too
    ASSERT_NE(g_ViewSlot[0].SecondPicture(), nullptr);
    QImage shot = viewer->grab().toImage();
    EXPECT_TRUE(IsRed(shot.pixelColor(20, 20)));
    EXPECT_TRUE(IsBlue(shot.pixelColor(300, 180)));

    // A second viewer of the same screen; closing one leaves the other showing frames.
    QTest::mouseDClick(m_grid->Picture(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(CViewDlg::OpenViewers(0), 2);
    viewer->close();
    // The count drops only once the posted deferred delete has run, and the second target stays
    // open while any viewer is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CViewDlg::OpenViewers(0), 1);
    EXPECT_TRUE(g_ViewSlot[0].SecondTargetOpen());
    auto rest = m_grid->Picture(0)->findChildren<CViewDlg*>();
    ASSERT_EQ(rest.size(), 1);
    // Escape closes the last viewer, and with it the second target.
    QTest::keyClick(rest[0], Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CViewDlg::OpenViewers(0), 0);
    EXPECT_FALSE(g_ViewSlot[0].SecondTargetOpen());
}

TEST_F(TileTest, NoViewerWithoutAPictureNorForAnAnalogCamera) {
    // A screen in use with no picture opens no viewer, and neither does an analog camera's screen
    // that has one.
    g_ViewSlot[1].freeMark = ScreenState::kInUse;
    QTest::mouseDClick(m_grid->Picture(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(m_grid->Picture(1)->findChildren<CViewDlg*>().isEmpty());
    EXPECT_FALSE(g_ViewSlot[1].SecondTargetOpen());

    Connect(3, 7, 0, 1);
    ShowFrame(RedCornerJpeg(64, 48), 0, 3);
    QTest::mouseDClick(m_grid->Picture(3), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(m_grid->Picture(3)->findChildren<CViewDlg*>().isEmpty());
    EXPECT_FALSE(g_ViewSlot[3].SecondTargetOpen());
}
