/*
 * Exercises the playback control bar with a real CPlayView beside it in a plain host widget, or
 * inside the main frame in one test. The fixture writes recordings into a temp folder: a 10-frame
 * 07 file, a 3-frame 08 file, a sub-folder with one more, and a text file. It points NOWDIR at
 * that folder and installs the Qt notice handler, and ModalCatcher records message boxes and
 * answers file dialogs. Tests press the bar's buttons and slider and wait on the atomic state of
 * the global g_PlayViewSlot screens, which the playback threads update. They then check the list,
 * the button enables, the position text, drawn pixels and the saved profile.
 */
#include "video/playback/widgets/PlayCtlBar.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "app/widgets/QtUserNotices.h"
#include "platform/Profile.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/CommandIds.h"
#include "ui/CtlBar.h"
#include "ui/DravelinView.h"
#include "ui/MainFrame.h"
#include "video/MjpFixture.h"
#include "video/playback/PlayControl.h"
#include "video/playback/widgets/PlayView.h"
#include "video/screens/Div.h"
#include "video/screens/GridLayout.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/widgets/PicStatic.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using mjptest::Recording;

namespace {

// Caches one JPEG per shade so each solid 160 by 120 picture of colour (255, 255, shade) is
// encoded once across tests; the returned reference stays valid because std::map never moves its
// elements.
const jpegtest::Bytes& White(int shade) {
    static std::map<int, jpegtest::Bytes> made;
    auto& b = made[shade];
    if (b.empty()) b = jpegtest::Cjpeg(jpegtest::Solid(160, 120, {255, 255, shade}));
    return b;
}

// The 10-frame recording of 07 o'clock: frame i at minute i.
Recording SevenOClock() {
    Recording rec(Recording::Style::Recorder, "cam1", "2026030907");
    // Times are i * 60 seconds, read back as 07:0i:00; shades 200 to 209 keep each frame's bytes
    // distinct.
    for (int i = 0; i < 10; ++i) rec.Add(White(200 + i), static_cast<std::uint32_t>(i * 60), 0);
    return rec;
}

class PlayCtlBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes any saved profile so Load starts from defaults and SavedNowDir reads only what
        // this test writes.
        std::filesystem::remove_all(CConfig::SettingsPath());
        CConfig().Load();
        m_dir = testenv::MakeTempDir("play");
        m_seven = SevenOClock();
        m_sevenPath = m_seven.Write(m_dir);
        Recording eight(Recording::Style::Ftp, "cam1", "2026030908");
        // The 08 file uses the Ftp style, so the folder mixes both styles.
        for (int i = 0; i < 3; ++i) eight.Add(White(i), static_cast<std::uint32_t>(i));
        m_eightPath = eight.Write(m_dir);
        std::filesystem::create_directory(m_dir + "/old");
        // The old folder gives the list its one folder row and makes HasSubFolder true.
        Recording(Recording::Style::Recorder, "cam2", "2026010100").Add(White(9), 0).Write(m_dir + "/old");
        // A non-recording file, which the first test shows is left out of the list.
        testenv::WriteFile(m_dir + "/notes.txt", "x");

        g_Settings.NOWDIR = m_dir;
        // 11 is the speed slider's maximum, shown as Max fps.
        g_Settings.PSPEED = 11;
        g_Settings.DISPRECTIM = 1;
        // VIEW 4 is the four-screen grid; g_nCurrentView 1 lets the view lay out its screens,
        // while with 0 the layout waits, as the grid test shows.
        g_Settings.VIEW = 4;
        g_Settings.g_nCurrentView = 1;
        PublishSettings();
        g_nSelectedPlayScreen = 0;
        CQtUserNotices::Install();
    }
    void TearDown() override {
        // The host owns bar and view, so resetting it destroys both before the notice handler is
        // uninstalled.
        m_host.reset();
        CQtUserNotices::Uninstall();
        g_Settings.g_nCurrentView = 0;
        std::filesystem::remove_all(CConfig::SettingsPath());
    }

    // The bar and the playback view, as the main view holds them.
    CPlayCtlBar& Bar() {
        // Built lazily so a test can change settings or files before the bar first lists the
        // folder.
        if (!m_host) {
            m_host = std::make_unique<QWidget>();
            m_host->resize(1100, 700);
            m_bar = new CPlayCtlBar(m_host.get());
            m_bar->setGeometry(0, 0, 240, 700);
            m_view = new CPlayView(m_host.get());
            m_view->setGeometry(244, 0, 800, 600);
            m_bar->SetPlayView(m_view);
            // A click on a screen reaches the bar through this connection, which the screen-click
            // test relies on.
            QObject::connect(m_view, &CPlayView::screenSelected, m_bar, &CPlayCtlBar::OnPlayScreenSelected);
            // The global bar pointer; the main-frame test shows it is cleared when the frame's bar
            // goes.
            thePlayCtlBar = m_bar;
            m_host->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
            // Lays the screens out once the host has its size, so pictures and labels have their
            // geometry.
            m_view->OnSize();
        }
        return *m_bar;
    }
    CPlayView& View() {
        Bar();
        return *m_view;
    }

    QStringList Column(int column) {
        QStringList texts;
        // Collects the given column's text from each top-level row, in list order.
        for (int i = 0; i < Bar().FileList()->topLevelItemCount(); ++i) texts << Bar().FileList()->topLevelItem(i)->text(column);
        return texts;
    }
    // Index of the row with that name, or -1 if there is none.
    int Row(const QString& name) { return Column(CPlayCtlBar::kNameColumn).indexOf(name); }
    void Select(const QString& name) { Bar().SelectListItem(Row(name)); }
    QString SavedNowDir() {
        // Reads NOWDIR as saved in the profile file, giving "(none)" if it was never written.
        return QStr(Profile::Load(CConfig::SettingsPath()).GetString("INIT", "NOWDIR", "(none)", 513));
    }
    // Enabled states of 再生, 停止, 一時停止, 前の画像, 次の画像.
    std::vector<bool> Buttons() {
        CPlayCtlBar& b = Bar();
        return {b.PlayButton()->isEnabled(), b.StopButton()->isEnabled(), b.PauseButton()->isEnabled(),
                b.PrevButton()->isEnabled(), b.NextButton()->isEnabled()};
    }
    static bool WaitState(int screen, int state) {
        // Polls for up to 10 s while processing events, since threads change the state while the
        // bar reacts on the event loop.
        return QTest::qWaitFor([&] { return g_PlayViewSlot[static_cast<std::size_t>(screen)].playState.load() == state; }, 10000);
    }
    // Index of the frame of the 07 file whose end is the screen's position.
    int FrameOnScreen(int screen) {
        // The thread leaves bytePosition at the end of the frame it has shown, so a match on a
        // frame's end names the frame; any other position, such as 0, gives -1.
        const std::int64_t position = g_PlayViewSlot[static_cast<std::size_t>(screen)].bytePosition;
        for (std::size_t i = 0; i < m_seven.frames.size(); ++i)
            if (m_seven.frames[i].end == position) return static_cast<int>(i);
        return -1;
    }
    // The tile's top-left pixel: dark under the time text, else the white picture.
    QColor TopLeft(int screen) {
        // Lets pending repaints run so the grab sees the latest frame and overlay.
        QCoreApplication::processEvents();
        return View().Picture(screen)->grab().toImage().pixelColor(4, 4);
    }

    // Records the message boxes and file dialogs opened during a test and supplies the dialogs'
    // answers.
    ModalCatcher m_modals;
    std::string m_dir, m_sevenPath, m_eightPath;
    Recording m_seven;
    std::unique_ptr<QWidget> m_host;
    CPlayCtlBar* m_bar = nullptr;
    CPlayView* m_view = nullptr;
};

}  // namespace

TEST_F(PlayCtlBarTest, StartsWithTheFolderListedAndOnlyPlayEnabled) {
    CPlayCtlBar& bar = Bar();
    // Files come before the folder row, and notes.txt is not listed.
    EXPECT_EQ(Column(CPlayCtlBar::kNameColumn),
              (QStringList{"cam1_20260309_07.mjp", "cam1_20260309_08.mjp", "old"}));
    // The path column holds each file's full path.
    EXPECT_EQ(Column(CPlayCtlBar::kPathColumn).front(), QString::fromStdString(m_sevenPath));
    EXPECT_EQ(bar.FileList()->headerItem()->text(0), QU8("ファイル名"));
    EXPECT_EQ(bar.FileList()->headerItem()->text(1), QU8("パス"));
    EXPECT_EQ(bar.FolderEdit()->text(), QString::fromStdString(m_dir));
    // Before anything plays the text reads 0/0 f; while a file plays it shows bytes with b.
    EXPECT_EQ(bar.PositionText()->text(), "0/0 f");
    EXPECT_EQ(bar.SpeedSlider()->minimum(), 1);
    EXPECT_EQ(bar.SpeedSlider()->maximum(), 11);
    EXPECT_EQ(bar.SpeedSlider()->value(), 11);
    EXPECT_EQ(bar.SpeedText()->text(), "Max fps");
    // Only 再生 is enabled while no screen plays.
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_TRUE(bar.DownButton()->isEnabled());
    // 1 because the old folder exists.
    EXPECT_EQ(bar.HasSubFolder(), 1);
    EXPECT_TRUE(bar.RecTimeCheck()->isChecked());
    for (const ScreenState& s : g_PlayViewSlot) EXPECT_EQ(s.playState.load(), PlayControl::kIdle);

    // Expected place of each control within the 240 by 700 bar.
    const struct {
        QWidget* control;
        QRect rect;
    } placed[] = {
        {bar.GroupBox(), {8, 12, 224, 440}},      {bar.FileList(), {14, 90, 212, 350}},
        {bar.PositionSlider(), {2, 488, 228, 30}}, {bar.PositionText(), {80, 522, 150, 16}},
        {bar.SpeedSlider(), {2, 548, 228, 30}},    {bar.SpeedText(), {80, 582, 150, 16}},
        {bar.PlayButton(), {8, 610, 66, 22}},      {bar.StopButton(), {76, 610, 74, 22}},
        {bar.PauseButton(), {152, 610, 74, 22}},   {bar.PrevButton(), {8, 636, 66, 22}},
        {bar.NextButton(), {76, 636, 74, 22}},
        // As wide as its text needs at the installed fonts.
        {bar.RecTimeCheck(), {8, 668, std::max(66, bar.RecTimeCheck()->sizeHint().width()), 22}},
    };
    for (const auto& p : placed) EXPECT_EQ(p.control->geometry(), p.rect) << p.control->metaObject()->className();

    // Speed slider: PSPEED follows it.
    bar.SpeedSlider()->setValue(5);
    // The slider both sets the setting and publishes it, so the snapshot sees the new speed too.
    EXPECT_EQ(g_Settings.PSPEED, 5);
    EXPECT_EQ(SettingsSnapshot()->PSPEED, 5);
    EXPECT_EQ(bar.SpeedText()->text(), "5 fps");
    bar.SpeedSlider()->setValue(11);
    EXPECT_EQ(bar.SpeedText()->text(), "Max fps");
}

TEST_F(PlayCtlBarTest, FolderMovesListAndSaveTheFolder) {
    CPlayCtlBar& bar = Bar();
    const QString dir = QString::fromStdString(m_dir);

    // A click on a row sets "下へ移動" by its kind.
    bar.OnClickFileList(Row("cam1_20260309_07.mjp"));
    EXPECT_FALSE(bar.DownButton()->isEnabled());
    bar.OnClickFileList(Row("old"));
    EXPECT_TRUE(bar.DownButton()->isEnabled());

    // A double click on a folder row enters it: NOWDIR, the edit, the list and the saved profile
    // all follow, and with no sub-folder there 下へ移動 goes off.
    bar.OnDblClkFileList(Row("old"));
    EXPECT_EQ(g_Settings.NOWDIR, m_dir + "/old");
    EXPECT_EQ(bar.FolderEdit()->text(), dir + "/old");
    EXPECT_EQ(Column(CPlayCtlBar::kNameColumn), QStringList{"cam2_20260101_00.mjp"});
    EXPECT_FALSE(bar.DownButton()->isEnabled());
    EXPECT_EQ(SavedNowDir(), dir + "/old");

    // Up returns to the parent, saves it and selects the first row.
    bar.OnUp();
    EXPECT_EQ(g_Settings.NOWDIR, m_dir);
    EXPECT_EQ(SavedNowDir(), dir);
    EXPECT_EQ(bar.FileList()->selectedItems().size(), 1);
    EXPECT_EQ(bar.FileList()->selectedItems().front(), bar.FileList()->topLevelItem(0));

    // "下へ移動" goes only into a selected folder.
    Select("cam1_20260309_08.mjp");
    // With a file row selected, Down does nothing.
    bar.OnDown();
    EXPECT_EQ(g_Settings.NOWDIR, m_dir);
    Select("old");
    bar.DownButton()->click();
    EXPECT_EQ(g_Settings.NOWDIR, m_dir + "/old");
    bar.UpButton()->click();

    // "更新" lists what came since.
    Recording(Recording::Style::Recorder, "cam1", "2026030909").Add(White(1), 0).Write(m_dir);
    bar.RefreshButton()->click();
    EXPECT_EQ(Row("cam1_20260309_09.mjp"), 2);
    EXPECT_EQ(SavedNowDir(), dir);

    // "▼" lists the chosen folder but saves nothing and leaves the sub-folder flag.
    const std::string other = testenv::MakeTempDir("chosen");
    Recording(Recording::Style::Recorder, "cam9", "2026030901").Add(White(2), 0).Write(other);
    // The next file dialog returns this folder.
    m_modals.AnswerFileDialogs(QString::fromStdString(other));
    bar.BrowseButton()->click();
    EXPECT_EQ(m_modals.FileDialogs(), 1);
    EXPECT_EQ(g_Settings.NOWDIR, other);
    EXPECT_EQ(bar.FolderEdit()->text(), QString::fromStdString(other));
    EXPECT_EQ(Column(CPlayCtlBar::kNameColumn), QStringList{"cam9_20260309_01.mjp"});
    // 下へ移動 stays enabled with the flag, though the chosen folder has no sub-folder.
    EXPECT_EQ(bar.HasSubFolder(), 1);
    EXPECT_TRUE(bar.DownButton()->isEnabled());
    EXPECT_EQ(SavedNowDir(), dir);
    // An empty answer is a cancel and leaves NOWDIR on the chosen folder.
    m_modals.AnswerFileDialogs({});
    bar.BrowseButton()->click();  // cancelled
    EXPECT_EQ(g_Settings.NOWDIR, other);

    // Too short to go up or list again.
    g_Settings.NOWDIR = "/";
    bar.OnUp();
    bar.OnRefresh();
    EXPECT_EQ(g_Settings.NOWDIR, "/");
    EXPECT_EQ(SavedNowDir(), dir);
}

// The whole road: a file chosen in the bar plays into screen 0; pause, steps, a drag of
// the position slider and the speed act on it, and the shown time follows each frame's
// time word.
TEST_F(PlayCtlBarTest, PlayPauseStepSeekAndStop) {
    CPlayCtlBar& bar = Bar();
    // One frame a second keeps the screen on each frame long enough to pause and check it.
    g_Settings.PSPEED = 1;  // a frame a second
    PublishSettings();
    Select("cam1_20260309_07.mjp");
    bar.PlayButton()->click();
    ScreenState& screen = g_PlayViewSlot[0];
    EXPECT_EQ(screen.FilePath(), m_sevenPath);
    EXPECT_EQ(View().NameLabel(0)->text(), "cam1_20260309_07.mjp");
    // Playing: only 停止 and 一時停止 are enabled.
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, true, false, false}));
    // The file is far under 2 GB, so the slider's range is its byte size unscaled.
    EXPECT_EQ(bar.PositionSlider()->maximum(), static_cast<int>(m_seven.bytes.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrameOnScreen(0) == 0; }, 10000));

    bar.PauseButton()->click();
    EXPECT_EQ(screen.playState.load(), PlayControl::kPaused);
    // Paused: 再生 resumes, and both steps are enabled.
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false, true, true}));
    // A slow event loop may pause on a later frame than the first: the steps count from it.
    const int k = FrameOnScreen(0);
    ASSERT_GE(k, 0);
    // With k at most 5 the later steps to k + 2 stay inside the 10 frames.
    ASSERT_LE(k, 5);
    const auto minute = [](int frame) { return QString::asprintf("2026/3/9 07:%02d:00", frame).toStdString(); };
    const QString size = QString::number(m_seven.bytes.size());
    // Paused, the text shows the end of frame k in bytes over the file size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.PositionText()->text() == QString::number(m_seven.frames[k].end) + "/" + size + " b"; }, 5000))
        << bar.PositionText()->text().toStdString();

    // Steps: paused again on the frame after, then the one before.
    bar.NextButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrameOnScreen(0) == k + 1; }, 5000));
    ASSERT_TRUE(WaitState(0, PlayControl::kPaused));
    // The time comes from the frame's time word: frame k + 1 was written at minute k + 1.
    EXPECT_EQ(PlaybackTimeText(screen.Picture()->time), minute(k + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.PositionText()->text().startsWith(QString::number(m_seven.frames[k + 1].end) + "/"); }, 5000));
    // The time is drawn over the picture while "録画日時" is ticked, at once either way,
    // also for a frame drawn while it was not.
    EXPECT_LT(TopLeft(0).lightness(), 60);
    bar.RecTimeCheck()->click();
    EXPECT_EQ(g_Settings.DISPRECTIM, 0);
    // Unticking redraws the paused frame at once without the text.
    EXPECT_GT(TopLeft(0).lightness(), 200);
    bar.NextButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrameOnScreen(0) == k + 2; }, 5000));
    ASSERT_TRUE(WaitState(0, PlayControl::kPaused));
    EXPECT_EQ(PlaybackTimeText(screen.Picture()->time), minute(k + 2));
    EXPECT_GT(TopLeft(0).lightness(), 200);
    bar.RecTimeCheck()->click();
    EXPECT_EQ(g_Settings.DISPRECTIM, 1);
    EXPECT_LT(TopLeft(0).lightness(), 60);

    bar.PrevButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrameOnScreen(0) == k + 1; }, 5000));
    ASSERT_TRUE(WaitState(0, PlayControl::kPaused));

    // Resume, then drag the thumb: held while dragged, the seek on release plays on from
    // the first picture after the new place.
    bar.PlayButton()->click();
    EXPECT_EQ(screen.playState.load(), PlayControl::kPlaying);
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, true, false, false}));
    QSlider* slider = bar.PositionSlider();
    // Slider down plus a position change acts as a drag: the screen is held, and the text shows
    // the thumb, not the played bytes.
    slider->setSliderDown(true);
    // One byte into frame 6, so frame 6 cannot be read whole from there and frame 7 is the picture
    // expected next.
    slider->setSliderPosition(static_cast<int>(m_seven.frames[6].start + 1));
    EXPECT_EQ(screen.playState.load(), PlayControl::kHeld);
    EXPECT_EQ(bar.PositionText()->text(), QString::number(m_seven.frames[6].start + 1) + "/" + size + " b");
    // Release sends the seek; a playing screen keeps its playing buttons.
    slider->setSliderDown(false);
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, true, false, false})) << "the buttons of playing on";
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrameOnScreen(0) == 7; }, 5000));
    EXPECT_EQ(PlaybackTimeText(screen.Picture()->time), "2026/3/9 07:07:00");
    EXPECT_EQ(screen.playState.load(), PlayControl::kPlaying);

    // Faster: the next frames come without the second's wait; stop ends it.
    bar.SpeedSlider()->setValue(11);
    // Either it reaches the last frame, or it has already run past the end and gone idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrameOnScreen(0) == 9 || screen.playState.load() == PlayControl::kIdle; }, 5000));
    bar.StopButton()->click();
    ASSERT_TRUE(WaitState(0, PlayControl::kIdle));
    // The name label empties once the screen has gone idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().NameLabel(0)->text().isEmpty(); }, 5000));
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, false, false, false, false}));
    // Running turns false only after the finished thread has been reaped, some time after the
    // screen goes idle.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.Threads().Running(0); }, 5000));
    EXPECT_TRUE(m_modals.Boxes().empty());
}

TEST_F(PlayCtlBarTest, PositionTextFollowsAFileBeingRecordedAndADraggedThumb) {
    CPlayCtlBar& bar = Bar();
    // Two frames a second.
    g_Settings.PSPEED = 2;
    PublishSettings();
    Select("cam1_20260309_07.mjp");
    bar.PlayButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrameOnScreen(0) >= 0; }, 10000));

    // The recorder appends to the file while it plays: the total and the range follow.
    Recording grown = m_seven;
    // Frames 10 to 12 are added with the same minute spacing.
    for (int i = 10; i < 13; ++i) grown.Add(White(200 + i), static_cast<std::uint32_t>(i * 60), 0);
    {
        // Only the added bytes are written, onto the end of the file being played.
        std::ofstream out(m_sevenPath, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(grown.bytes.data()) + m_seven.bytes.size(),
                  static_cast<std::streamsize>(grown.bytes.size() - m_seven.bytes.size()));
    }
    const QString total = "/" + QString::number(grown.bytes.size()) + " b";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.PositionText()->text().endsWith(total); }, 5000))
        << bar.PositionText()->text().toStdString();
    // The slider's range grows with the file.
    EXPECT_EQ(bar.PositionSlider()->maximum(), static_cast<int>(grown.bytes.size()));

    // Dragged while paused: the text follows every move, the screen stays paused, and the
    // buttons are those of a paused screen throughout.
    bar.PauseButton()->click();
    ASSERT_TRUE(WaitState(0, PlayControl::kPaused));
    QSlider* slider = bar.PositionSlider();
    slider->setSliderDown(true);
    // Positions spread over the range: frame 2's start, inside frame 11, and byte 5 near the
    // start.
    for (std::int64_t at : {grown.frames[2].start, grown.frames[11].start + 7, std::int64_t{5}}) {
        slider->setSliderPosition(static_cast<int>(at));
        EXPECT_EQ(bar.PositionText()->text().toStdString(), (QString::number(at) + total).toStdString());
        EXPECT_EQ(g_PlayViewSlot[0].playState.load(), PlayControl::kPaused);
    }
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false, true, true}));
    // Released: the first frame after the new place is shown, and the screen stays paused
    // with the paused buttons.
    slider->setSliderPosition(static_cast<int>(grown.frames[8].start + 1));
    slider->setSliderDown(false);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false, true, true}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_PlayViewSlot[0].bytePosition.load() == grown.frames[9].end; }, 5000));
    ASSERT_TRUE(WaitState(0, PlayControl::kPaused));
    // Waits 300 ms to catch a screen that would play on after the seek.
    QTest::qWait(300);
    EXPECT_EQ(g_PlayViewSlot[0].playState.load(), PlayControl::kPaused);
    EXPECT_EQ(g_PlayViewSlot[0].bytePosition.load(), grown.frames[9].end) << "it did not play on";
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false, true, true}));
    // A click on the slider's groove while paused seeks and stays paused too.
    slider->setValue(static_cast<int>(grown.frames[10].start + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_PlayViewSlot[0].bytePosition.load() == grown.frames[11].end; }, 5000));
    ASSERT_TRUE(WaitState(0, PlayControl::kPaused));
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false, true, true}));
    bar.StopButton()->click();
    EXPECT_TRUE(WaitState(0, PlayControl::kIdle));
    EXPECT_TRUE(m_modals.Boxes().empty());
}

TEST_F(PlayCtlBarTest, PlayCommandRefusals) {
    CPlayCtlBar& bar = Bar();
    // No row selected: an information box.
    bar.OnPlay();  // nothing selected
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("再生ファイルを選択してください")});
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Information);
    m_modals.Clear();

    Select("old");  // a folder row: nothing
    bar.OnPlay();
    EXPECT_TRUE(m_modals.Boxes().empty());
    for (const ScreenState& s : g_PlayViewSlot) EXPECT_EQ(s.playState.load(), PlayControl::kIdle);

    // Another screen plays the file already: nothing visible.
    g_PlayViewSlot[0].SetFilePath(m_eightPath);
    g_PlayViewSlot[0].playState = PlayControl::kPlaying;
    // Screen 1 is selected and idle, but the file is busy on screen 0.
    g_nSelectedPlayScreen = 1;
    Select("cam1_20260309_08.mjp");
    bar.OnPlay();
    EXPECT_TRUE(m_modals.Boxes().empty());
    EXPECT_EQ(g_PlayViewSlot[1].playState.load(), PlayControl::kIdle);
    EXPECT_FALSE(bar.Threads().Running(1));

    // All 16 screens busy.
    for (ScreenState& s : g_PlayViewSlot) s.playState = PlayControl::kPlaying;
    Select("cam1_20260309_07.mjp");
    bar.OnPlay();
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("再生可能な画面がありません。カメラの映像、または、録画データの再生を停止してください。")});
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
    // Reset so the cases below have free screens again.
    for (ScreenState& s : g_PlayViewSlot) s.Reset();
    m_modals.Clear();

    // Gone since it was listed: the open error, and the screen stays idle.
    std::filesystem::remove(m_sevenPath);
    g_nSelectedPlayScreen = 0;
    bar.OnPlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_modals.Boxes().empty(); }, 5000));
    EXPECT_EQ(m_modals.Texts(), QStringList{QString::fromStdString("File Open Error \n  path = " + m_sevenPath)});
    EXPECT_EQ(g_PlayViewSlot[0].playState.load(), PlayControl::kIdle);
    EXPECT_FALSE(bar.Threads().Running(0));
    m_modals.Clear();

    // A path longer than 512 characters.
    std::string deep = m_dir;
    // Nests 100-character folders until the folder path alone passes 520 characters.
    while (deep.size() < 520) {
        deep += "/" + std::string(100, 'd');
        std::filesystem::create_directory(deep);
    }
    const std::string far = Recording(Recording::Style::Recorder, "c", "2026030907").Add(White(3), 0).Write(deep);
    ASSERT_GT(far.size(), 512u);
    g_Settings.NOWDIR = deep;
    // NOWDIR was set without a folder move, so the list is refreshed directly.
    bar.ListFolder();
    Select("c_20260309_07.mjp");
    bar.OnPlay();
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("再生ファイルのパスが長すぎます")});
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
}

TEST_F(PlayCtlBarTest, DamagedRecordingStopsWithTheMessageAndTheScreenGoesIdle) {
    Recording rec(Recording::Style::Recorder, "bad", "2026030907");
    rec.Add(White(1), 0).Add(White(2), 1);
    // A picture whose end never comes within the buffer.
    const jpegtest::Bytes& whole = White(3);
    // Drops the picture's last two bytes, which end a JPEG, then adds 640 KiB of filler.
    jpegtest::Bytes endless(whole.begin(), whole.end() - 2);
    endless.insert(endless.end(), 640 * 1024, 0x20);
    rec.Add(endless, 2);
    rec.Write(m_dir);
    CPlayCtlBar& bar = Bar();
    bar.ListFolder();
    Select("bad_20260309_07.mjp");
    // A double click on a file row plays it, like 再生.
    bar.OnDblClkFileList(Row("bad_20260309_07.mjp"));
    EXPECT_EQ(View().NameLabel(0)->text(), "bad_20260309_07.mjp");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_modals.Boxes().empty(); }, 10000));
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("画像データ取得のためのメモリが不足しています。\n設定値を確認してください。")});
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(WaitState(0, PlayControl::kIdle));
    EXPECT_TRUE(QTest::qWaitFor([&] { return View().NameLabel(0)->text().isEmpty(); }, 5000));
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(TopLeft(0), QColor(0, 0, 204)) << "an idle screen is dark blue";
}

TEST_F(PlayCtlBarTest, ClickOnAPlaybackScreenSelectsItsFileAndButtons) {
    CPlayCtlBar& bar = Bar();
    g_Settings.PSPEED = 1;
    PublishSettings();
    Select("cam1_20260309_07.mjp");
    bar.OnPlay();
    Select("cam1_20260309_08.mjp");
    bar.OnPlay();  // the selected screen stays 0; the file goes to screen 1
    ASSERT_EQ(g_PlayViewSlot[1].FilePath(), m_eightPath);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_PlayViewSlot[1].bytePosition.load() > 0; }, 5000));
    // Paused directly through PlayControl, so the bar learns of it only from the screen click.
    PlayControl::Request(g_PlayViewSlot[1], PlayControl::kPaused);

    // Another row is selected first, to show the click reselects the screen's file.
    Select("old");
    QTest::mouseClick(View().Picture(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(g_nSelectedPlayScreen, 1);
    ASSERT_EQ(bar.FileList()->selectedItems().size(), 1);
    EXPECT_EQ(bar.FileList()->selectedItems().front()->text(0), "cam1_20260309_08.mjp");
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false, true, true}));
    // The selected screen's caption turns blue; the other stays near black.
    EXPECT_EQ(CPlayView::CaptionColoursOf(1)->background, QColor(0, 0, 255));
    EXPECT_EQ(CPlayView::CaptionColoursOf(0)->background, QColor(17, 17, 17));
    // Stop acts on the selected screen's file.
    bar.OnStop();
    EXPECT_TRUE(WaitState(1, PlayControl::kIdle));
    // Screen 0 keeps playing.
    EXPECT_NE(g_PlayViewSlot[0].playState.load(), PlayControl::kIdle);
}

TEST_F(PlayCtlBarTest, ScreensTakeTheGridLayoutWithoutPages) {
    CPlayView& view = View();
    const struct {
        int layout, selected, shown;
    } cases[] = {{4, 1, 4}, {9, 1, 9}, {16, 1, 16}, {1, 3, 1}, {1, 20, 0}, {2, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        g_Settings.VIEW = c.layout;
        g_Settings.g_nSelectedCamera = c.selected;
        view.OnSize();
        // The view's rectangles must match CalcPaneRects for an 800 by 600 area at the origin.
        const PaneRects grid = CalcPaneRects({c.layout, c.selected, 0, 0, 800, 600});
        int shown = 0;
        for (int i = 0; i < kPlayScreenCount; ++i) {
            const PaneRect& r = g_Settings.g_PlayPaneRect[i];
            EXPECT_EQ(r.right, grid[static_cast<std::size_t>(i)].right);
            EXPECT_EQ(r.bottom, grid[static_cast<std::size_t>(i)].bottom);
            // A zero right edge means the screen is not shown; its picture and label get an empty
            // size.
            if (r.right == 0) {
                EXPECT_TRUE(view.Picture(i)->size().isEmpty());
                EXPECT_TRUE(view.NameLabel(i)->size().isEmpty());
                continue;
            }
            ++shown;
            // The frame covers the pane inclusively, the name label takes the top 24 pixels and
            // the picture the rest.
            EXPECT_EQ(view.Frame(i)->geometry(), QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
            EXPECT_EQ(view.NameLabel(i)->geometry(), QRect(r.left, r.top, r.right - r.left, 24));
            EXPECT_EQ(view.Picture(i)->geometry(), QRect(r.left, r.top + 24, r.right - r.left, r.bottom - r.top - 24));
        }
        EXPECT_EQ(shown, c.shown);
    }
    // One screen: the selected camera's.
    g_Settings.VIEW = 1;
    g_Settings.g_nSelectedCamera = 3;
    view.OnSize();
    // Camera 3 is screen index 2, filling the view below its label.
    EXPECT_EQ(view.Picture(2)->geometry(), QRect(0, 24, 800, 576));

    // Not shown: the layout waits.
    g_Settings.g_nCurrentView = 0;
    g_Settings.VIEW = 4;
    view.OnSize();
    // With the view not shown, OnSize keeps the one-screen layout, and no caption colours exist.
    EXPECT_EQ(view.Picture(2)->geometry(), QRect(0, 24, 800, 576));
    EXPECT_FALSE(CPlayView::CaptionColoursOf(0).has_value());
}

TEST_F(PlayCtlBarTest, InTheMainWindowPlayShowsThePlaybackViewAndTheViewerCommandIsThere) {
    g_Settings.g_nCurrentView = 0;
    g_Settings.PSPEED = 1;
    PublishSettings();
    // Cleared so the check at the end sees only what this frame set and then cleared.
    g_FrameTargets = {};
    auto frame = std::make_unique<CMainFrame>();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    CDravelinView& view = *frame->View();
    ASSERT_TRUE(thePlayCtlBar);
    CPlayCtlBar& bar = *thePlayCtlBar;
    // The playback bar is page 2 of the control bar.
    EXPECT_EQ(view.CtlBar()->Page(2), &bar);

    bar.SelectListItem(0);
    bar.PlayButton()->click();
    // Play switches the main view to playback and the control bar to tab 2.
    EXPECT_EQ(g_Settings.g_nCurrentView, 1);
    EXPECT_TRUE(view.PlayView()->isVisible());
    EXPECT_EQ(g_Settings.g_nCtlBarTab, 2);
    EXPECT_EQ(view.PlayView()->NameLabel(0)->text(), "cam1_20260309_07.mjp");
    ASSERT_TRUE(QTest::qWaitFor([] { return g_PlayViewSlot[0].Picture() != nullptr; }, 5000));
    EXPECT_FALSE(view.PlayView()->Picture(0)->size().isEmpty());
    bar.PauseButton()->click();
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->IsCommandEnabled(Cmd::ID_FILE_SAVE_JPEG)) << "the selected playback screen is in use";

    // The viewer command: no viewer program in the program folder.
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->IsCommandEnabled(Cmd::ID_VIEWER));
    // With no viewer script installed, the launcher's missing-module error shows as a box.
    frame->OnCommand(Cmd::ID_VIEWER);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_modals.Boxes().empty(); }, 5000));
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("モジュールが見つかりません。")});

    frame.reset();  // stops the playback and joins its thread
    // Destroying the frame clears the global bar pointer and the startViewer target.
    EXPECT_FALSE(thePlayCtlBar);
    EXPECT_EQ(g_PlayViewSlot[0].playState.load(), PlayControl::kIdle);
    EXPECT_FALSE(static_cast<bool>(g_FrameTargets.startViewer));
}

// A recording of real Exif pictures (a thumbnail some 200 bytes into each): the slider
// moved, while paused, to a byte in front of a picture's thumbnail shows the next frame
// whole, with its own time, and stays paused on it.
TEST_F(PlayCtlBarTest, SeekInFrontOfAnExifThumbnailShowsTheNextFrame) {
    const std::vector<jpegtest::Bytes> pictures = mjptest::ExifPictures();
    ASSERT_GE(pictures.size(), 3u);
    // Looked up by frame number modulo the picture count, since the recording holds the set twice
    // over.
    const int widths[] = {320, 160, 240, 320};  // the fixture script's pictures
    Recording rec(Recording::Style::Ftp, "cam1", "2026030909");
    for (std::size_t i = 0; i < 2 * pictures.size(); ++i) rec.Add(pictures[i % pictures.size()], static_cast<std::uint32_t>(i * 60));
    rec.Write(m_dir);
    CPlayCtlBar& bar = Bar();
    g_Settings.PSPEED = 1;
    PublishSettings();
    Select("cam1_20260309_09.mjp");
    bar.PlayButton()->click();
    ScreenState& screen = g_PlayViewSlot[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.bytePosition.load() > 0; }, 10000));
    bar.PauseButton()->click();
    ASSERT_TRUE(WaitState(0, PlayControl::kPaused));
    // Frames 1, 4 and 2, so a backward seek is included.
    for (std::size_t j : {std::size_t{1}, std::size_t{4}, std::size_t{2}}) {
        SCOPED_TRACE(j);
        const std::size_t thumbnail = mjptest::InnerPictureStart(pictures[j % pictures.size()]);
        const std::size_t next = j + 1;
        // Half the thumbnail's offset into frame j lands inside frame j but before its thumbnail,
        // so the next whole picture is frame j + 1; for j = 1 the screen must end at
        // frames[2].end.
        bar.PositionSlider()->setValue(static_cast<int>(rec.frames[j].start + static_cast<std::int64_t>(thumbnail) / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.bytePosition.load() == rec.frames[next].end; }, 5000))
            << "shown up to " << screen.bytePosition.load();
        ASSERT_TRUE(WaitState(0, PlayControl::kPaused));
        QTest::qWait(300);
        EXPECT_EQ(screen.bytePosition.load(), rec.frames[next].end) << "it did not stay paused";
        const auto picture = screen.Picture();
        ASSERT_TRUE(picture);
        // Width and minute must both be those of frame next.
        EXPECT_EQ(picture->imageWidth, widths[next % pictures.size()]);
        EXPECT_EQ(PlaybackTimeText(picture->time), QString::asprintf("2026/3/9 09:%02d:00", static_cast<int>(next)).toStdString());
    }
    bar.StopButton()->click();
    EXPECT_TRUE(WaitState(0, PlayControl::kIdle));
    EXPECT_TRUE(m_modals.Boxes().empty());
}
