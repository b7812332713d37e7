// The map view window: painting, scrolling, the mouse, the Delete key, the labels and
// the map-icon command.

#include "cameras/widgets/MapView.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "cameras/CameraMapData.h"
#include "cameras/widgets/MapIconAdd.h"
#include "support/TestEnvironment.h"
#include "support/widgets/ModalCatcher.h"

#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

// Colours far from white, black and the frame colours, so one sampled pixel shows whether the
// plan, an icon or the background was drawn there.
const QColor kPlanColour(120, 170, 230);
const QColor kIconColour(200, 40, 40);

// Compares channel by channel, because JPEG shifts a flat colour by a few levels even at quality
// 100. For example (123, 168, 231) is near kPlanColour, but (130, 170, 230) is not at the default
// tolerance of 8.
bool Near(const QColor& a, const QColor& b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether the dotted frame line at column x shows colour somewhere between y0 and y1.
bool FrameLineHas(const QImage& shot, int x, int y0, int y1, const QColor& colour) {
    // Needs an exact colour, unlike Near, and tries columns x-1 to x+1 so a line one pixel off
    // still counts; one matching pixel anywhere in y0..y1 is enough, since the dotted line has
    // gaps.
    for (int y = y0; y <= y1; ++y)
        for (int dx = -1; dx <= 1; ++dx)
            if (shot.pixelColor(x + dx, y) == colour) return true;
    return false;
}

// A JPEG of one colour, with a dark square at (40, 40) to see where it is drawn.
std::string WritePicture(const std::string& name, int width, int height, const QColor& colour) {
    // The file goes under the test home, where SetUp removes the map data between tests.
    const std::string path = testenv::Home() + "/" + name;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    // The black square shows placement: pixel (45, 45) is black only when the picture is drawn
    // unscaled with its corner at the view's origin.
    QPainter(&image).fillRect(40, 40, 10, 10, Qt::black);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG", 100));
    return path;
}

// Each test starts with no settings file, no map data file and no img folder, and with view 2 as
// the current view. The view is made lazily by View(), so records written with Store before the
// first call are what the new view reads.
class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(CConfig::SettingsPath());
        std::filesystem::remove(testenv::Home() + "/mapdata.dat");
        std::filesystem::remove_all(testenv::Home() + "/img");
        // Remade after its file is removed, so the shared map data starts empty.
        theCameraMapData.Create();
        CConfig().Load();
        // The view only updates its scroll bars while this is 2;
        // ResizingWhileAnotherViewIsShownLeavesTheScrollBars depends on it.
        g_Settings.g_nCurrentView = 2;
    }
    void TearDown() override {
        // The view goes before the current view is reset; destroying it saves a label still being
        // edited.
        m_view.reset();
        g_Settings.g_nCurrentView = 0;
    }

    // Only the first call's size is used; later calls return the same view whatever they pass.
    // Waiting for exposure lets later grabs and clicks reach a laid-out viewport.
    CMapView& View(int width = 400, int height = 300) {
        if (!m_view) {
            m_view = std::make_unique<CMapView>();
            m_view->resize(width, height);
            m_view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        }
        return *m_view;
    }
    // Painting and mouse input happen on the scroll area's viewport, not on the view itself.
    QWidget* Area() { return View().viewport(); }
    // The view once the pictures that its paint asked for have come in.
    QImage Shot() {
        // This first grab paints, which asks the picture cache for the pictures. They load outside
        // the paint, so the code waits until nothing is loading and grabs again to see them drawn.
        Area()->grab();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !View().Pictures().Loading(); }, 10000));
        return Area()->grab().toImage();
    }
    // Reads the data file through its own CCameraMapData, so the result is what was saved, not
    // what the view holds in memory.
    static std::vector<CMapData> Stored() {
        CCameraMapData file;
        file.SerializeFile(false);
        std::vector<CMapData> records;
        file.GetData(records);
        return records;
    }
    static void Store(const std::vector<CMapData>& records) {
        // Writes the file and then remakes the shared instance, so a view made afterwards sees
        // these records.
        CCameraMapData().SetData(records);
        theCameraMapData.Create();
    }
    // The picture paths are stored through TextCodec::FromFsName, the form the records hold; the
    // width is left at its default.
    static CMapData Record(const std::string& map, const std::string& plan, int x, int y, const std::string& label,
                           const std::string& icon) {
        CMapData r;
        r.mapName = map;
        r.mapPicture = TextCodec::FromFsName(plan);
        r.x = x;
        r.y = y;
        r.iconPicture = TextCodec::FromFsName(icon);
        r.label = label;
        return r;
    }
    // Press and release at one point, so the icon is selected without being dragged.
    void Click(const QPoint& at) {
        QTest::mousePress(Area(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Area(), Qt::LeftButton, {}, at);
    }

    ModalCatcher m_modals;
    std::unique_ptr<CMapView> m_view;
};

}  // namespace

TEST_F(MapViewTest, DrawsThePlanAndTheIconsAndLeavesMissingPicturesWhite) {
    const std::string plan = WritePicture("plan.jpg", 720, 605, kPlanColour);
    const std::string icon = WritePicture("icon.jpg", 32, 32, kIconColour);
    // Map A has one icon with a real picture and one whose picture is missing; map B's plan is
    // missing.
    Store({Record("A", plan, 100, 60, "one", icon), Record("A", plan, 200, 60, "two", "/nowhere/missing.jpg"),
           Record("B", "/nowhere/gone.jpg", 100, 60, "b", icon)});
    QImage shot = Shot();
    EXPECT_TRUE(Near(shot.pixelColor(5, 5), kPlanColour));
    EXPECT_TRUE(Near(shot.pixelColor(45, 45), Qt::black)) << "drawn at natural size from the origin";
    // The icon's 32 x 32 picture sits at (100, 60), so (116, 76) is its centre.
    EXPECT_TRUE(Near(shot.pixelColor(116, 76), kIconColour));
    // A green frame line at the icon's left edge, x = 100, somewhere inside its 60..92 height.
    EXPECT_TRUE(FrameLineHas(shot, 100, 64, 88, QColor(0, 255, 0))) << "the frame of an icon that is not selected";
    // An icon without its picture: the frame only, the plan shows inside.
    EXPECT_TRUE(Near(shot.pixelColor(216, 76), kPlanColour));
    // The second icon is at x = 200; with no picture, only this frame is drawn.
    EXPECT_TRUE(FrameLineHas(shot, 200, 64, 88, QColor(0, 255, 0)));
    // The labels sit below their icons, 50 x 18.
    QLineEdit* label = View().IconLabel(0);
    ASSERT_NE(label, nullptr);
    // The label is at (x, y + icon height + 2), which here is (100, 94).
    EXPECT_EQ(label->geometry(), QRect(100, 60 + 32 + 2, 50, 18));
    EXPECT_EQ(label->text(), QStringLiteral("one"));

    // Repaints draw from what was decoded once.
    const int decodes = View().Pictures().Decodes();
    // One decode each for plan.jpg and icon.jpg; the missing file adds none.
    EXPECT_EQ(decodes, 2);
    for (int i = 0; i < 3; ++i) Area()->repaint();
    EXPECT_EQ(View().Pictures().Decodes(), decodes);

    // A map whose picture cannot be loaded is white where the picture would be.
    ASSERT_EQ(View().SelectMap("B"), 0);
    // After SelectMap, IconLabel counts within the new current map, so IconLabel(0) is now map B's
    // first icon.
    shot = Shot();
    // Exact white: nothing is drawn where the plan would be.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_TRUE(Near(shot.pixelColor(116, 76), kIconColour));
    EXPECT_FALSE(label->isVisible()) << "the other map's labels are hidden";
    EXPECT_TRUE(View().IconLabel(0)->isVisible());
}

TEST_F(MapViewTest, AChangedPlanIsDecodedOnceAfterThePaintThatSawItNotInIt) {
    const std::string plan = WritePicture("plan.jpg", 720, 605, kPlanColour);
    Store({Record("A", plan, 100, 60, "one", "/nowhere/i.jpg")});
    EXPECT_TRUE(Near(Shot().pixelColor(5, 5), kPlanColour));
    const int decodes = View().Pictures().Decodes();
    // With a zero interval, every paint checks the plan file again for changes.
    View().Pictures().SetRecheckInterval(std::chrono::milliseconds(0));

    const QColor changed(30, 160, 60);
    WritePicture("plan.jpg", 720, 605, changed);
    // This paint sees the new file but must not decode it; it keeps drawing the old plan.
    Area()->repaint();
    EXPECT_EQ(View().Pictures().Decodes(), decodes) << "decoded in the paint";
    EXPECT_TRUE(Near(Area()->grab().toImage().pixelColor(5, 5), kPlanColour)) << "the old plan until the new one is in";
    // The decode finishes outside the paint and then repaints the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().Pictures().Decodes() == decodes + 1; }, 10000));
    EXPECT_TRUE(Near(Shot().pixelColor(5, 5), changed)) << "repainted when it came in";
    // The file no longer changes, so further paints decode nothing.
    for (int i = 0; i < 3; ++i) Shot();
    EXPECT_EQ(View().Pictures().Decodes(), decodes + 1) << "once per change of the file";
}

// The reader blocks until released, for up to 20 seconds, and counts its calls. The three paints
// below must each return at once with a null image, and must not start a second read of the same
// file.
TEST(MapPictureCacheTest, AFileThatIsSlowToReadLeavesThePaintsAnswering) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> reads{0};
    CMapPictureCache cache([&](const std::string&, const CMapPictureCache::FileStamp&) {
        ++reads;
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        CMapPictureCache::Look look;
        look.stamp = {"/slow/plan.jpg", 4, 1};
        look.decoded = true;
        look.image = QImage(8, 8, QImage::Format_RGB32);
        look.image.fill(Qt::red);
        return look;
    });
    int changes = 0;
    cache.SetOnChanged([&] { ++changes; });
    for (int paint = 0; paint < 3; ++paint) {
        cache.BeginPaint();
        EXPECT_TRUE(cache.Picture("/slow/plan.jpg").isNull());
        cache.EndPaint();
        // Lets queued work run between paints, as the event loop would.
        QCoreApplication::processEvents();
    }
    // Three asks while one read is still running give exactly one read.
    ASSERT_TRUE(testenv::WaitFor([&] { return reads.load() == 1; }));
    EXPECT_TRUE(cache.Loading());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // The change callback comes back through the event loop, which qWaitFor keeps running, once
    // the read is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
    cache.BeginPaint();
    EXPECT_EQ(cache.Picture("/slow/plan.jpg").pixelColor(0, 0), QColor(Qt::red));
    cache.EndPaint();
    // Once the picture is cached, asking again does not read the file again.
    EXPECT_EQ(reads.load(), 1) << "asked once while the read was on its way";
    EXPECT_FALSE(cache.Loading());
}

TEST_F(MapViewTest, WithoutMapsTheHintIsDrawnAndTheIconCommandSaysSo) {
    const QImage shot = Shot();
    bool ink = false;
    // Looks for one dark pixel on row 107, along the 200 columns where the hint text is drawn from
    // (100, 100).
    for (int x = 100; x < 300; ++x) ink |= shot.pixelColor(x, 107).lightness() < 128;
    EXPECT_TRUE(ink) << "the hint text at (100, 100)";
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::white));

    ASSERT_TRUE(g_FrameTargets.mapIconCommand);
    // With no map selected, the command only shows one information box.
    g_FrameTargets.mapIconCommand(32865);
    ASSERT_EQ(m_modals.Boxes().size(), 1u);
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Information);
    EXPECT_EQ(m_modals.Boxes()[0].title, QStringLiteral("Vesk Kavorn v2.08"));
    EXPECT_TRUE(m_modals.Boxes()[0].text.startsWith(QU8("マップファイルを選択後、表示アイコンを選択してください。\n（")));
    // The command saves nothing when it does nothing.
    EXPECT_FALSE(testenv::FileExists(testenv::Home() + "/mapdata.dat"));
}

TEST_F(MapViewTest, TheIconDialogAddsAnIconWithTheKindsPictureAndSaves) {
    // A map with no icons; the dialog's defaults below come from the view.
    View().AddMap("A", "/plan.jpg");
    OnModalDialog<CMapIconAdd>([](CMapIconAdd& d) {
        EXPECT_EQ(d.XEdit()->text(), QStringLiteral("20"));
        EXPECT_EQ(d.YEdit()->text(), QStringLiteral("20"));
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("hub2"));
        EXPECT_EQ(d.windowTitle(), QU8("カメラ登録"));
        // -40 is accepted, since a negative place is an integer, while "4a" makes the first OK
        // fail.
        d.XEdit()->setText(QStringLiteral("-40"));
        d.YEdit()->setText(QStringLiteral("4a"));
        d.OnOK();
        // The refused OK raises one message box and leaves the dialog open for another try.
        EXPECT_TRUE(d.isVisible()) << "a field that holds no integer is refused";
        // Blanks around the number are accepted, and it is stored as 50.
        d.YEdit()->setText(QStringLiteral(" 50 "));
        d.NameEdit()->setText(QU8("受付"));
        d.OnOK();
    });
    g_FrameTargets.mapIconCommand(32874);
    // The only message box is the one from the refused field.
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("整数を入力してください。")});
    EXPECT_EQ(m_modals.Boxes()[0].title, QStringLiteral("Dravelin"));
    std::vector<CMapData> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].x, -40);
    EXPECT_EQ(stored[0].y, 50);
    // The width comes from the icon kind, not from the dialog.
    EXPECT_EQ(stored[0].width, 32);
    EXPECT_EQ(stored[0].label, Mb("受付"));
    // The icon's picture path is made from the kind's name: img/img_<name>.jpg under the
    // application folder.
    EXPECT_EQ(stored[0].iconPicture, CConfig::GetAppDir() + "/img/img_hub2.jpg");
    ASSERT_NE(View().IconLabel(0), nullptr);
    EXPECT_EQ(View().IconLabel(0)->text(), QU8("受付"));

    // Cancel adds nothing and saves all the same.
    std::filesystem::remove(testenv::Home() + "/mapdata.dat");
    // With the data file removed just before, a count of one shows Cancel wrote the file again
    // without adding a record.
    OnModalDialog<CMapIconAdd>([](CMapIconAdd& d) { d.reject(); });
    g_FrameTargets.mapIconCommand(32865);
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(MapViewTest, HitTestFollowsTheScrollPositions) {
    // "/p.jpg" does not exist, yet the scroll range below is 720 wide, so the range does not
    // depend on the plan picture.
    Store({Record("A", "/p.jpg", 300, 200, "far", "/i.jpg")});
    QScrollBar* h = View(300, 300).horizontalScrollBar();
    const int page = Area()->width();
    // The page equals the viewport width. For example, a 280-pixel viewport gives a maximum of 440
    // and a page step of 140.
    EXPECT_EQ(View().HorizontalScroll().page, page);
    EXPECT_EQ(h->maximum(), 720 - page);
    h->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // A page step moves half a page.
    EXPECT_EQ(View().HorizontalScroll().pos, page / 2);
    EXPECT_EQ(h->value(), page / 2);
    View().verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step moves 16 pixels.
    EXPECT_EQ(View().VerticalScroll().pos, 16);

    // The icon at (300, 200) shows at (300 - page/2, 184) after both scrolls; +5 lands inside it.
    const QPoint onIcon(300 - page / 2 + 5, 200 - 16 + 5);
    EXPECT_EQ(View().IconLabel(0)->pos(), QPoint(300 - page / 2, 200 + 34 - 16)) << "the label follows the scroll";
    // Hit testing uses content coordinates, so the icon's unscrolled screen place misses it.
    Click(QPoint(305, 205));  // where the icon would be without scrolling
    EXPECT_EQ(View().Table().Selection(), -1);
    Click(onIcon);
    EXPECT_EQ(View().Table().Selection(), 0);
    // The selected icon's label takes the focus, so keys go to it.
    EXPECT_TRUE(View().IconLabel(0)->hasFocus()) << "the selected icon's label takes the keys";
    EXPECT_TRUE(FrameLineHas(Shot(), onIcon.x() - 5, onIcon.y(), onIcon.y() + 20, QColor(255, 0, 0)))
        << "the selected frame is red";
}

TEST_F(MapViewTest, DraggingMovesTheIconAndItsLabelAndSavesThePlace) {
    Store({Record("A", "/p.jpg", 50, 40, "x", "/i.jpg")});
    View();
    // (60, 50) is inside the icon at (50, 40).
    QTest::mousePress(Area(), Qt::LeftButton, {}, QPoint(60, 50));
    // The move is (+40, +20), so the icon goes to (90, 60) and its label to (90, 94).
    QTest::mouseMove(Area(), QPoint(100, 70));
    EXPECT_EQ(View().IconLabel(0)->pos(), QPoint(90, 40 + 34 + 20)) << "the label goes with the drag";
    // The red frame of the selected icon is at x = 90 during the drag, before anything is saved.
    EXPECT_TRUE(FrameLineHas(Shot(), 90, 62, 90, QColor(255, 0, 0))) << "drawn where the mouse took it";
    QTest::mouseRelease(Area(), Qt::LeftButton, {}, QPoint(100, 70));
    std::vector<CMapData> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    // Only the release writes the new place to the file.
    EXPECT_EQ(stored[0].x, 90);
    EXPECT_EQ(stored[0].y, 60);
    EXPECT_EQ(View().IconLabel(0)->pos(), QPoint(90, 60 + 34));
}

TEST_F(MapViewTest, DeleteTakesTheSelectedIconOnlyAndAlwaysSaves) {
    Store({Record("A", "/p.jpg", 10, 10, "a0", "/i.jpg"), Record("A", "/p.jpg", 100, 10, "a1", "/i.jpg"),
           Record("B", "/p.jpg", 10, 10, "b0", "/i.jpg")});
    View();
    // With the data file removed, a file found below shows that Delete wrote it.
    std::filesystem::remove(testenv::Home() + "/mapdata.dat");

    // Delete with nothing selected deletes nothing and saves.
    Click(QPoint(300, 250));
    // A click on empty ground gives the view the focus and selects nothing.
    EXPECT_TRUE(View().hasFocus());
    QTest::keyClick(&View(), Qt::Key_Delete);
    // Nothing was deleted, yet the file was written again with all three records.
    EXPECT_EQ(Stored().size(), 3u);

    // A selection does not outlive a change of the current map.
    Click(QPoint(15, 15));
    ASSERT_EQ(View().Table().Selection(), 0);
    // Changing the map drops the selection, so Delete below finds nothing selected.
    View().SelectMap("B");
    QTest::keyClick(View().IconLabel(0), Qt::Key_Delete);
    EXPECT_EQ(Stored().size(), 3u);
    // Map B's icon is still there, and its label was not deleted.
    EXPECT_NE(View().IconLabel(0), nullptr);

    // Delete typed into a label deletes the selected icon instead of a character.
    View().SelectMap("A");
    // Selects a1, the second icon of map A.
    Click(QPoint(105, 15));
    QLineEdit* label = View().IconLabel(1);
    ASSERT_TRUE(label && label->hasFocus());
    // With the cursor at the start, a Delete in the edit would have removed the first character.
    label->setCursorPosition(0);
    QTest::keyClick(label, Qt::Key_Delete);
    // Map A now has one icon, so there is no second label.
    EXPECT_EQ(View().IconLabel(1), nullptr);
    ASSERT_EQ(Stored().size(), 2u);
    // The file keeps the remaining records in order: a0, then b0.
    EXPECT_EQ(Stored()[1].label, "b0");
    // Through the main window's route (the view forwards its Delete).
    Click(QPoint(15, 15));
    // Selects a0 again and deletes it through the main window's command.
    g_FrameTargets.deleteSelectedMapIcon();
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(MapViewTest, LabelTextsAreSavedAndHoldOnlyWhatTheFileCanHold) {
    Store({Record("A", "/p.jpg", 10, 10, "old", "/i.jpg")});
    QLineEdit* label = View().IconLabel(0);
    label->selectAll();
    // Two characters, four CP932 bytes.
    label->insert(QU8("入口"));
    label->insert(QString::fromUtf8("\xF0\x9F\x98\x80"));  // no CP932 character: refused
    EXPECT_EQ(label->text(), QU8("入口"));
    // 600 keys, of which only 507 fit: 4 + 507 = 511 bytes, the limit the edit keeps.
    QTest::keyClicks(label, QString(600, QLatin1Char('x')));
    EXPECT_EQ(Cp932(label->text())->size(), 511u);
    // The view writes the texts it holds when the main window asks it to save.
    g_FrameTargets.saveMapData();
    EXPECT_EQ(Stored()[0].label, Mb("入口") + std::string(507, 'x'));
}

TEST_F(MapViewTest, ALabelIsSavedWhenItsEditEndsAndWhenTheViewGoes) {
    Store({Record("A", "/p.jpg", 10, 10, "a", "/i.jpg"), Record("A", "/p.jpg", 200, 10, "b", "/i.jpg")});
    View();
    const std::string file = testenv::Home() + "/mapdata.dat";
    // Focuses the label, selects its text and types over it, as a user would.
    auto typeInto = [this](int icon, const QString& text) {
        QLineEdit* label = View().IconLabel(icon);
        label->setFocus();
        label->selectAll();
        QTest::keyClicks(label, text);
    };

    // The focus leaving a label that was not changed saves nothing.
    std::filesystem::remove(file);
    View().IconLabel(0)->setFocus();
    // The click moves the focus off the label.
    Click(QPoint(300, 250));
    EXPECT_FALSE(testenv::FileExists(file));

    // Typing alone keeps the file; the focus leaving the label saves.
    typeInto(0, QStringLiteral("gate"));
    // Typing alone writes nothing.
    EXPECT_FALSE(testenv::FileExists(file));
    Click(QPoint(300, 250));
    ASSERT_EQ(Stored().size(), 2u);
    EXPECT_EQ(Stored()[0].label, "gate");

    // Return saves.
    typeInto(1, QStringLiteral("door"));
    // Return ends the edit and saves.
    QTest::keyClick(View().IconLabel(1), Qt::Key_Return);
    EXPECT_EQ(Stored()[1].label, "door");

    // A label still being edited when the view goes (the station ends) is saved.
    typeInto(1, QStringLiteral("hall"));
    ASSERT_TRUE(View().IconLabel(1)->hasFocus());
    // Destroying the view saves the label that still has the focus.
    m_view.reset();
    EXPECT_EQ(Stored()[1].label, "hall");
    EXPECT_EQ(Stored()[0].label, "gate");
}

TEST_F(MapViewTest, ALabelIsWideEnoughForItsWholeText) {
    Store({Record("A", "/p.jpg", 10, 10, "cam1", "/i.jpg"), Record("A", "/p.jpg", 10, 100, Mb("玄関カメラ"), "/i.jpg"),
           Record("A", "/p.jpg", 10, 200, std::string(200, 'W'), "/i.jpg")});
    // The text shows whole when the cursor goes from its start to its end without scrolling.
    auto whole = [](QLineEdit* label) {
        // If the edit scrolled, the distance between the cursor at the start and at the end would
        // differ from the text's full advance.
        label->setCursorPosition(0);
        const int start = label->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
        label->setCursorPosition(static_cast<int>(label->text().size()));
        const int end = label->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
        return end - start == label->fontMetrics().horizontalAdvance(label->text());
    };
    View();
    // "cam1" fits in the 50 x 18 label, which keeps its size.
    EXPECT_EQ(View().IconLabel(0)->size(), QSize(50, 18)) << "a short text keeps the label's own size";
    EXPECT_TRUE(whole(View().IconLabel(0)));
    // The Japanese text is wider than 50 pixels, so the label grows in width only.
    EXPECT_TRUE(whole(View().IconLabel(1))) << "cut at the installed font";
    EXPECT_GT(View().IconLabel(1)->width(), 50);
    EXPECT_EQ(View().IconLabel(1)->height(), 18);
    // 200 W's would be far wider than kMaxLabelWidth, so the label stops there and its text
    // scrolls.
    EXPECT_EQ(View().IconLabel(2)->width(), CMapView::kMaxLabelWidth) << "a long text scrolls in a bounded label";

    // Typing widens it.
    QLineEdit* label = View().IconLabel(0);
    label->setFocus();
    label->selectAll();
    // The label grows as its text changes, and stays below its icon at (10, 44).
    label->insert(QU8("駐車場カメラ東"));
    EXPECT_TRUE(whole(label));
    EXPECT_EQ(label->pos(), QPoint(10, 10 + 34)) << "in its place";
}

TEST_F(MapViewTest, ResizingWhileAnotherViewIsShownLeavesTheScrollBars) {
    View(300, 200);
    const int page = View().HorizontalScroll().page;
    // Another view is current, so the resize below must leave the scroll state alone.
    g_Settings.g_nCurrentView = 0;
    View().resize(500, 400);
    // Lets any queued resize handling run before the page is checked.
    QTest::qWait(1);
    EXPECT_EQ(View().HorizontalScroll().page, page);
    g_Settings.g_nCurrentView = 2;
    View().resize(520, 420);
    // Back on the map view, a resize updates the page to the viewport's width.
    EXPECT_EQ(View().HorizontalScroll().page, Area()->width());
    EXPECT_GT(View().HorizontalScroll().page, page);
}
