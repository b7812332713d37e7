// The map bar in the running main window: its list, new, edit, delete and a click on a
// row, with the map dialog and the map view behind them.

#include "cameras/widgets/MapCtlBar.h"

#include "app/Config.h"
#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "app/widgets/QtText.h"
#include "cameras/CameraMapData.h"
#include "cameras/widgets/MapAddDlg.h"
#include "cameras/widgets/MapView.h"
#include "support/TestEnvironment.h"
#include "support/widgets/CameraWindowTest.h"
#include "ui/CtlBar.h"
#include "ui/DravelinView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Builds a map record at a fixed position with a fixed icon picture; the map name, plan picture
// and label vary.
CMapData Record(const std::string& map, const std::string& plan, const std::string& label) {
    CMapData r;
    r.mapName = map;
    r.mapPicture = plan;
    r.x = 10;
    r.y = 10;
    r.iconPicture = "/i.jpg";
    r.label = label;
    return r;
}

// Wraps the running main window. The window is built on first use through Frame(), and the helpers
// reach its map bar and map view.
class MapCtlBarTest : public CameraWindowTest {
protected:
    // Fresh runs after the base setup, so the first window built loads map data from the file
    // alone.
    void SetUp() override {
        CameraWindowTest::SetUp();
        Fresh();
    }
    // The next main window starts from the map data file alone.
    static void Fresh() { theCameraMapData.Create(); }
    // Writes the records through a separate store, then resets the shared one, so the next window
    // sees exactly these records.
    static void Store(const std::vector<CMapData>& records) {
        CCameraMapData().SetData(records);
        Fresh();
    }
    // Reads the file through a separate store and returns "map:label" for each record, which shows
    // what is on disk rather than what the window holds.
    static std::vector<std::string> StoredMaps() {
        CCameraMapData file;
        file.SerializeFile(false);
        std::vector<CMapData> records;
        file.GetData(records);
        std::vector<std::string> names;
        for (const CMapData& r : records) names.push_back(r.mapName + ":" + r.label);
        return names;
    }
    // Drops the window and builds a new one from the file, as a restart would.
    void Restart() {
        m_frame.reset();
        Fresh();
        Frame();
    }

    // Frame() runs first, so theMapCtlBar exists before it is dereferenced.
    CMapCtlBar& Bar() {
        Frame();
        return *theMapCtlBar;
    }
    CMapView& Map() { return *Frame().View()->MapView(); }
    QStringList Rows() {
        QStringList rows;
        for (int i = 0; i < Bar().List()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = Bar().List()->topLevelItem(i);
            rows << item->text(0) + QLatin1Char('|') + item->text(1);
        }
        return rows;
    }
    // Selects a row without clicking it; the edit and delete buttons act on this selection.
    void SelectRow(int row) {
        QTreeWidgetItem* item = Bar().List()->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        Bar().List()->setCurrentItem(item);
        item->setSelected(true);
    }
    void ClickRow(int row) {
        // Tab 4 is shown first so the list is laid out and the click lands on the row's real
        // rectangle.
        Frame().View()->CtlBar()->SelectTab(4);
        QTreeWidgetItem* item = Bar().List()->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        const QRect r = Bar().List()->visualItemRect(item);
        QTest::mouseClick(Bar().List()->viewport(), Qt::LeftButton, {}, r.center());
    }
    void Press(int id) { Bar().Button(id)->click(); }
};

}  // namespace

// Map B appears twice among three records but gives one row, which keeps the picture of its first
// record. The name field shows the first row, and the test also checks the header texts, the dark
// base colour and the tab title.
TEST_F(MapCtlBarTest, ListsEachStoredMapOnce) {
    Store({Record("B", "/b.jpg", "1"), Record(Mb("一階"), "/a.jpg", "2"), Record("B", "/x.jpg", "3")});
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("B|/b.jpg"), QU8("一階|/a.jpg")}));
    EXPECT_EQ(Bar().MapName()->text(), QStringLiteral("B"));
    EXPECT_EQ(Bar().List()->headerItem()->text(0), QU8("名称"));
    EXPECT_EQ(Bar().List()->headerItem()->text(1), QU8("パス"));
    EXPECT_EQ(Bar().List()->palette().color(QPalette::Base), QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(Frame().View()->CtlBar()->PageText(4), QStringLiteral("Map"));
}

TEST_F(MapCtlBarTest, NewMapThroughTheDialogBecomesCurrentAndShowsTheMapView) {
    Store({Record("Floor", "/f.jpg", "f")});
    const std::string plan = testenv::Home() + "/new plan.jpg";
    testenv::WriteFile(plan, "not read here");
    // The file dialog is answered with the plan path; the file only has to exist.
    m_modals.AnswerFileDialogs(QString::fromStdString(plan));
    // In order, OK is refused with no file, with an empty name and with the name "Floor" already
    // in use, each with its own box. "floor" differs only in case and is accepted.
    OnModalDialog<CMapAddDlg>([this, plan](CMapAddDlg& d) {
        EXPECT_EQ(d.windowTitle(), QU8("新規マップ登録"));
        EXPECT_EQ(d.NameEdit()->text(), QU8("新規マップ"));
        EXPECT_TRUE(d.PathEdit()->isReadOnly());
        d.OnOK();  // no file yet
        d.NameEdit()->setText(QString());
        d.OnOK();
        d.BrowseButton()->click();
        EXPECT_EQ(d.PathEdit()->text(), QString::fromStdString(plan));
        d.NameEdit()->setText(QStringLiteral("Floor"));
        d.OnOK();
        EXPECT_EQ(m_modals.Texts(), (QStringList{QU8("マップとして設定するファイルを入力してください"),
                                                 QU8("マップ名として設定する名称を入力してください"),
                                                 QU8("設定されたマップ名称はすでに存在します。別の名称を設定してください。")}));
        d.NameEdit()->setText(QStringLiteral("floor"));
        d.OnOK();
    });
    Press(CMapCtlBar::kNewMap);
    EXPECT_EQ(m_modals.FileDialogs(), 1);
    EXPECT_EQ(m_modals.Boxes().size(), 3u);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Floor|/f.jpg"), QStringLiteral("floor|") + QString::fromStdString(plan)}));
    EXPECT_EQ(Bar().MapName()->text(), QStringLiteral("floor"));
    // Making a map switches the current view to 2 and shows the map view with the new map current.
    EXPECT_EQ(g_Settings.g_nCurrentView, 2);
    EXPECT_TRUE(Map().isVisible());
    ASSERT_NE(Map().Table().Current(), nullptr);
    EXPECT_EQ(Map().Table().Current()->name, "floor");
    // A map without icons is not in the file.
    EXPECT_EQ(StoredMaps(), std::vector<std::string>{"Floor:f"});

    // Cancel adds nothing.
    OnModalDialog<CMapAddDlg>([](CMapAddDlg& d) { d.reject(); });
    Press(CMapCtlBar::kNewMap);
    EXPECT_EQ(Rows().size(), 2);
}

// The line about maps being kept once they hold an icon appears after the first map is made. It
// stays a single line after the second map and does not appear after a cancel.
TEST_F(MapCtlBarTest, MakingAMapTellsOnceThatAMapIsKeptWhenItHoldsAnIcon) {
    const QString notice = QU8("マップは、アイコンを1つ以上置くと次回の起動後も残ります。");
    auto shown = [this, &notice] {
        int n = 0;
        for (QLabel* label : Bar().findChildren<QLabel*>())
            if (label->isVisible() && label->text() == notice) ++n;
        return n;
    };
    Frame().View()->CtlBar()->SelectTab(4);
    // The list height is taken before any notice exists, so its shrinking can be checked later.
    const int listHeight = Bar().List()->height();
    EXPECT_EQ(shown(), 0);
    OnModalDialog<CMapAddDlg>([](CMapAddDlg& d) { d.reject(); });
    Press(CMapCtlBar::kNewMap);
    EXPECT_EQ(shown(), 0) << "no map was made";

    Frame().View()->CtlBar()->SelectTab(4);
    for (const char* name : {"1F", "2F"}) {
        OnModalDialog<CMapAddDlg>([name](CMapAddDlg& d) {
            d.NameEdit()->setText(QString::fromLatin1(name));
            d.PathEdit()->setText(QStringLiteral("/p.jpg"));
            d.OnOK();
        });
        Press(CMapCtlBar::kNewMap);
        EXPECT_EQ(shown(), 1) << name;
    }
    EXPECT_TRUE(m_modals.Boxes().empty()) << "a line under the list, not a box";
    // Under the list, inside the group; the list gives it room.
    QLabel* line = Bar().KeptNotice();
    // The line must sit below the list, end at least 18 px above the bar's bottom, be tall enough
    // for its wrapped text, and take its room from the list.
    EXPECT_GE(line->y(), Bar().List()->geometry().bottom());
    EXPECT_LE(line->geometry().bottom(), Bar().height() - 18);
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    EXPECT_LT(Bar().List()->height(), listHeight);
    EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(MapCtlBarTest, TheNewMapButtonShowsItsWholeTextAtTheDefaultFonts) {
    const QFont before = QApplication::font();
    // At each of four application fonts a new window is built. The new-map button must fit its
    // text, stay 10 px inside the bar and be centred over the span from edit to delete. The edit
    // button keeps (18, 98), half of width minus 40, and a height of 22.
    for (double points : {9.0, 10.0, 12.0, 16.0}) {
        SCOPED_TRACE(points);
        QFont font = before;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        m_frame.reset();
        Frame().View()->CtlBar()->SelectTab(4);
        QCoreApplication::processEvents();
        QPushButton* button = Bar().Button(CMapCtlBar::kNewMap);
        EXPECT_GE(button->width(), button->sizeHint().width()) << "the text is cut";
        EXPECT_GE(button->x(), 10);
        EXPECT_LE(button->geometry().right(), Bar().width() - 10) << "beyond the group's frame";
        EXPECT_EQ(button->geometry().center().x(), Bar().Button(CMapCtlBar::kEditMap)->geometry().left() +
                                                   (Bar().Button(CMapCtlBar::kDeleteMap)->geometry().right() -
                                                    Bar().Button(CMapCtlBar::kEditMap)->geometry().left()) / 2);
        EXPECT_EQ(Bar().Button(CMapCtlBar::kEditMap)->geometry(), QRect(18, 98, (Bar().width() - 40) / 2, 22));
    }
    // Restores the application font for the tests that follow.
    QApplication::setFont(before);
}

TEST_F(MapCtlBarTest, The129thNewMapIsRefusedWithoutARow) {
    Frame();
    // Fills the view with 127 maps directly, so the dialog's first map is the 128th.
    for (int i = 0; i < 127; ++i) ASSERT_GE(Map().AddMap("m" + std::to_string(i), "/p.jpg"), 0);
    auto add = [this](const char* name) {
        OnModalDialog<CMapAddDlg>([name](CMapAddDlg& d) {
            d.NameEdit()->setText(QString::fromLatin1(name));
            d.PathEdit()->setText(QStringLiteral("/p.jpg"));
            d.OnOK();
        });
        Press(CMapCtlBar::kNewMap);
    };
    add("128th");
    EXPECT_TRUE(m_modals.Boxes().empty());
    // The 129th map is refused with two boxes, the 128-map limit and then the failure, and no row
    // is added.
    add("129th");
    EXPECT_EQ(m_modals.Texts(), (QStringList{QU8("登録マップデータの数が最大数を超えました。登録できるマップデータは128個までです。"),
                                             QU8("マップデータの登録に失敗しました。")}));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("128th|/p.jpg")});
}

TEST_F(MapCtlBarTest, EditKeepsOrChangesTheNameButNeverTakesAnother) {
    Store({Record("Floor", "/f.jpg", "f"), Record("Roof", "/r.jpg", "r")});
    // Edit with nothing selected only asks for a selection.
    Press(CMapCtlBar::kEditMap);
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("編集するマップデータを選択してください。")});
    m_modals.Clear();

    SelectRow(1);
    // The dialog opens filled from the selected row. Another map's name is refused, while keeping
    // its own name and changing the path is accepted. The change reaches the view and switches the
    // current view to 2.
    OnModalDialog<CMapAddDlg>([this](CMapAddDlg& d) {
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Roof"));
        EXPECT_EQ(d.PathEdit()->text(), QStringLiteral("/r.jpg"));
        d.NameEdit()->setText(QStringLiteral("Floor"));
        d.OnOK();
        EXPECT_EQ(m_modals.Texts(), QStringList{QU8("設定されたマップ名称はすでに存在します。別の名称を設定してください。")});
        d.NameEdit()->setText(QStringLiteral("Roof"));  // its own name stays allowed
        d.PathEdit()->setText(QStringLiteral("/roof2.jpg"));
        d.OnOK();
    });
    Press(CMapCtlBar::kEditMap);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Floor|/f.jpg"), QStringLiteral("Roof|/roof2.jpg")}));
    EXPECT_EQ(Map().Table().Map(1).picturePath, "/roof2.jpg");
    EXPECT_EQ(g_Settings.g_nCurrentView, 2);

    // A double click edits too; renaming is saved at once.
    OnModalDialog<CMapAddDlg>([](CMapAddDlg& d) {
        d.NameEdit()->setText(QU8("屋上"));
        d.OnOK();
    });
    // Emitting the signal directly stands for a double click. The rename shows in the row and the
    // name field, and it is already in the file with label r.
    emit Bar().List()->itemDoubleClicked(Bar().List()->topLevelItem(1), 0);
    EXPECT_EQ(Rows()[1], QU8("屋上|/roof2.jpg"));
    EXPECT_EQ(Bar().MapName()->text(), QU8("屋上"));
    EXPECT_EQ(StoredMaps(), (std::vector<std::string>{"Floor:f", Mb("屋上") + ":r"}));
}

TEST_F(MapCtlBarTest, AClickOnARowMakesItsMapCurrentWithoutSwitchingViews) {
    Store({Record("Floor", "/f.jpg", "f"), Record("Roof", "/r.jpg", "r")});
    Bar();
    EXPECT_EQ(Map().Table().CurrentMap(), 0);
    // A click only changes the current map, here 0 to 1. The view stays 0 and no box is shown.
    ClickRow(1);
    EXPECT_EQ(Map().Table().CurrentMap(), 1);
    EXPECT_EQ(Bar().MapName()->text(), QStringLiteral("Roof"));
    EXPECT_EQ(g_Settings.g_nCurrentView, 0);
    EXPECT_TRUE(m_modals.Boxes().empty());

    // A click on empty list space does nothing.
    QTest::mouseClick(Bar().List()->viewport(), Qt::LeftButton, {}, QPoint(5, Bar().List()->viewport()->height() - 3));
    EXPECT_EQ(Map().Table().CurrentMap(), 1);
    EXPECT_TRUE(m_modals.Boxes().empty());
}

TEST_F(MapCtlBarTest, DeletingAMapThatIsNotCurrentRemovesItForGood) {
    Store({Record("Floor", "/f.jpg", "f"), Record("Roof", "/r.jpg", "r")});
    Press(CMapCtlBar::kDeleteMap);
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("削除するマップデータを選択してください。")});
    m_modals.Clear();

    // Cancel on the question changes nothing.
    SelectRow(1);
    // Cancel answers the confirmation for this press only; Ok is set again for the presses after
    // it.
    m_modals.AnswerBoxes(QMessageBox::Cancel);
    Press(CMapCtlBar::kDeleteMap);
    m_modals.AnswerBoxes(QMessageBox::Ok);
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("選択されているマップデータ削除します。よろしいですか？")});
    EXPECT_EQ(Rows().size(), 2);
    m_modals.Clear();

    // Roof is not the current map (Floor is): it goes from the list, the view and the file.
    ASSERT_EQ(Map().Table().CurrentMap(), 0);
    // Roof is deleted while Floor stays current. Roof leaves the list and the file, and the
    // current map stays 0.
    Press(CMapCtlBar::kDeleteMap);
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("選択されているマップデータ削除します。よろしいですか？")});
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Floor|/f.jpg")});
    EXPECT_EQ(Map().Table().CurrentMap(), 0);
    EXPECT_EQ(StoredMaps(), std::vector<std::string>{"Floor:f"});

    // After a restart it stays gone, and a new map of its name starts empty.
    Restart();
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Floor|/f.jpg")});
    EXPECT_EQ(Map().SelectMap("Roof"), 1);
    ASSERT_GE(Map().AddMap("Roof", "/new.jpg"), 0);
    EXPECT_EQ(Map().Table().Current()->icons[0].used, 0);

    // A row whose map the view no longer holds stays, with the message.
    m_modals.Clear();
    // Floor is taken from the view alone, so deleting its row finds no map. The row stays and the
    // last box says the map was not found.
    Map().RemoveMap("Floor");
    SelectRow(0);
    Press(CMapCtlBar::kDeleteMap);
    EXPECT_EQ(m_modals.Texts().last(), QU8("削除するマップデータが見つかりません"));
    EXPECT_EQ(Rows().size(), 1);
}

TEST_F(MapCtlBarTest, AMapDataFileThatCannotBeReadIsToldOnce) {
    // A directory under the file's name exists but cannot be read as a file.
    std::filesystem::create_directory(testenv::Home() + "/mapdata.dat");  // there, and nothing that can be read
    // Earlier notices are drained, so only those from building this window are counted. The
    // failure must be told once, logged once, leave no rows and leave no current map (-1).
    DefaultUserNotices().TakeMessages();
    Frame();
    std::vector<std::string> told;
    for (const MessageNotice& m : DefaultUserNotices().TakeMessages())
        if (m.text.find("mapdata.dat") != std::string::npos) told.push_back(m.text);
    EXPECT_EQ(told.size(), 1u);
    const std::string log = testenv::ReadFile(theLog->FilePath(Clock::Current().LocalNow()));
    std::size_t lines = 0;
    for (std::size_t at = log.find("mapdata.dat cannot be read"); at != std::string::npos;
         at = log.find("mapdata.dat cannot be read", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(Rows(), QStringList{});
    EXPECT_EQ(Map().Table().CurrentMap(), -1);
}
