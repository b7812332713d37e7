/*
 * Tests the camera-model list dialog and its per-model edit dialog, opened from the main frame's
 * model-registration command. The list shows every model and keeps one row selected, and its
 * read-only fields show that row's model. Add, Edit (or a double-click) and Delete act on the
 * selected row through CCgiDlg or a confirmation box, and each change reaches the control bar's
 * model table and cgi.dat. Deleting a model also renumbers the network cameras so they keep
 * pointing at the same models, and a camera whose model is gone is refused on connect. Connect
 * tests use a FakeCamera to check the request line sent for a model's paths.
 */
#include "video/bars/widgets/CgilistDlg.h"

#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "cameras/Cgi.h"
#include "cameras/CgiList.h"
#include "cameras/NetworkCamera.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"
#include "support/widgets/CameraWindowTest.h"
#include "ui/CommandIds.h"
#include "video/bars/widgets/CameraCtlBar.h"
#include "video/bars/widgets/CgiDlg.h"
#include "video/bars/widgets/CgiFieldsPanel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Installs the list dialog as the frame's command target for the length of each test.
class CgilistDlgTest : public CameraWindowTest {
protected:
    void SetUp() override {
        CameraWindowTest::SetUp();
        CCgilistDlg::InstallTarget();
    }
    void TearDown() override {
        CCgilistDlg::RemoveTarget();
        CameraWindowTest::TearDown();
    }

    // Runs step on the list dialog that the main frame's camera-registration command opens.
    void WithListDialog(const std::function<void(CCgilistDlg&)>& step) {
        bool ran = false;
        OnModalDialog<CCgilistDlg>([&ran, step](CCgilistDlg& d) {
            step(d);
            ran = true;
            // Close ends the modal loop, so the command call below returns.
            d.Button(CCgilistDlg::kClose)->click();
        });
        Frame().OnCommand(Cmd::ID_ENTRY_CAMERA_MODELS);
        EXPECT_TRUE(ran);
    }

    // The text of one field of the list's read-only panel, indexed by CgiDlgData field constants.
    static QString Shown(CCgilistDlg& d, int field) { return d.Fields()->Edit(field)->text(); }

    // The models that cgi.dat holds.
    static std::vector<CCgi> StoredModels() {
        // Loads a fresh store from cgi.dat, so the result reflects what the dialog saved rather
        // than memory.
        CCgiList store;
        store.SerializeFile(false);
        std::vector<CCgi> models;
        store.GetData(models);
        return models;
    }

    static void Select(CCgilistDlg& d, int row) {
        QTreeWidgetItem* item = d.List()->topLevelItem(row);
        // Scrolling first makes sure visualItemRect lies inside the viewport, so the click lands
        // on the row; a real click goes through the same selection path a user takes.
        d.List()->scrollToItem(item);
        const QRect box = d.List()->visualItemRect(item);
        QTest::mouseClick(d.List()->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    }

};

}  // namespace

TEST_F(CgilistDlgTest, TheListShowsTheModelsAndAddingOneWithOnlyAStreamPathSavesIt) {
    WithListDialog([](CCgilistDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Camera CGI List"));
        EXPECT_EQ(d.List()->headerItem()->text(0), QU8("カメラ名称"));
        // 25 rows are the built-in models before any change.
        ASSERT_EQ(d.List()->topLevelItemCount(), 25);
        EXPECT_EQ(d.List()->topLevelItem(24)->text(0), QStringLiteral("I-O DATA Qwatch (TS-PTCAM)"));
        // The first model is shown, and its row is selected.
        EXPECT_EQ(d.SelectedRow(), 0);
        EXPECT_EQ(Shown(d, CgiDlgData::kName), QStringLiteral("Panasonic BB-HCM 381 [320*240]"));
        EXPECT_EQ(Shown(d, CgiDlgData::kZoomIn), QStringLiteral("nphControlCamera?Direction=ZoomTele"));
        // The list's fields only show a model; editing happens in CCgiDlg.
        EXPECT_TRUE(d.Fields()->Edit(CgiDlgData::kUp)->isReadOnly());

        // A new model starts with all fields empty; a name and a stream path are enough to save
        // it.
        OnModalDialog<CCgiDlg>([](CCgiDlg& m) {
            EXPECT_EQ(m.windowTitle(), QStringLiteral("CGI"));
            for (int i = 0; i < CgiDlgData::kFieldCount; ++i) EXPECT_TRUE(m.Fields()->Edit(i)->text().isEmpty()) << i;
            m.Fields()->Edit(CgiDlgData::kName)->setText(QStringLiteral("X"));
            m.Fields()->Edit(CgiDlgData::kStream)->setText(QStringLiteral("video.mjpg"));
            m.SaveButton()->click();
        });
        // The added model is appended as row 25, selected and shown, with its other paths empty.
        d.Button(CCgilistDlg::kAdd)->click();
        ASSERT_EQ(d.List()->topLevelItemCount(), 26);
        EXPECT_EQ(d.List()->topLevelItem(25)->text(0), QStringLiteral("X"));
        EXPECT_EQ(d.SelectedRow(), 25);
        EXPECT_EQ(Shown(d, CgiDlgData::kName), QStringLiteral("X"));
        EXPECT_EQ(Shown(d, CgiDlgData::kUp), QString());
    });
    CCgi expected;
    expected.name = "X";
    expected.streamPath = "video.mjpg";  // and 11 empty command paths
    // The new model reaches both the control bar's table and cgi.dat; built-in entry 0 is written
    // unchanged.
    ASSERT_EQ(theCameraCtlBarCore->Models().size(), 26u);
    EXPECT_EQ(theCameraCtlBarCore->Models()[25], expected);
    const std::vector<CCgi> stored = StoredModels();
    ASSERT_EQ(stored.size(), 26u);
    EXPECT_EQ(stored[25], expected);
    EXPECT_EQ(stored[0], CCgi::BuiltinModels()[0]);
    EXPECT_TRUE(m_modals.Boxes().empty());
}

TEST_F(CgilistDlgTest, EditAndDeleteNeedASelectedRowAndEditingRenamesTheRowAtOnce) {
    WithListDialog([this](CCgilistDlg& d) {
        // Qt's current item alone is no selection; with none the fields are empty.
        d.List()->clearSelection();
        // NoUpdate moves the current item without selecting it, so the dialog treats it as no
        // selection and clears its fields.
        d.List()->setCurrentItem(d.List()->topLevelItem(2), 0, QItemSelectionModel::NoUpdate);
        EXPECT_EQ(Shown(d, CgiDlgData::kName), QString());
        d.Button(CCgilistDlg::kEdit)->click();
        d.Button(CCgilistDlg::kDelete)->click();
        // Each button reports its own critical message and removes nothing.
        ASSERT_EQ(m_modals.Texts(), QStringList({QU8("編集するカメラを選択してください。"), QU8("削除するカメラを選択してください。")}));
        for (const ModalCatcher::Box& box : m_modals.Boxes()) {
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            EXPECT_EQ(box.title, QU8("Vesk Kavorn v2.08"));
        }
        EXPECT_EQ(d.List()->topLevelItemCount(), 25);
        m_modals.Clear();

        Select(d, 3);  // a click shows the row's model
        EXPECT_EQ(d.SelectedRow(), 3);
        EXPECT_EQ(Shown(d, CgiDlgData::kName), QStringLiteral("AXIS 212 (640*480)"));
        EXPECT_EQ(Shown(d, CgiDlgData::kStream), QStringLiteral("axis-cgi/mjpg/video.cgi?resolution=640x480"));

        // The edit dialog opens on the selected model's values, here row 3's up path.
        OnModalDialog<CCgiDlg>([](CCgiDlg& m) {
            EXPECT_EQ(m.Fields()->Edit(CgiDlgData::kUp)->text(), QStringLiteral("axis-cgi/com/ptz.cgi?move=up"));
            m.Fields()->Edit(CgiDlgData::kName)->setText(QU8("門カメラ"));
            m.Fields()->Edit(CgiDlgData::kHome)->setText(QStringLiteral("home.cgi"));
            m.SaveButton()->click();
        });
        // A double-click on a row opens the edit dialog just like the Edit button, and the list
        // renames the row as soon as Save closes it.
        QTest::mouseDClick(d.List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           d.List()->visualItemRect(d.List()->topLevelItem(3)).center());
        EXPECT_EQ(d.List()->topLevelItem(3)->text(0), QU8("門カメラ"));
        EXPECT_EQ(Shown(d, CgiDlgData::kHome), QStringLiteral("home.cgi"));

        // Cancel changes nothing.
        OnModalDialog<CCgiDlg>([](CCgiDlg& m) {
            m.Fields()->Edit(CgiDlgData::kName)->setText(QStringLiteral("no"));
            m.reject();
        });
        d.Button(CCgilistDlg::kEdit)->click();
        EXPECT_EQ(d.List()->topLevelItem(3)->text(0), QU8("門カメラ"));
    });
    const std::vector<CCgi> stored = StoredModels();
    ASSERT_EQ(stored.size(), 25u);
    EXPECT_EQ(stored[3].name, Mb("門カメラ"));
    EXPECT_EQ(stored[3].homePath, "home.cgi");
    // Paths the edit dialog does not show, such as upSmallPath, keep their stored values.
    EXPECT_EQ(stored[3].upSmallPath, "axis-cgi/com/ptz.cgi?rtilt=5");  // not in the dialog, kept
    EXPECT_TRUE(m_modals.Boxes().empty());
}

TEST_F(CgilistDlgTest, AFieldWithAControlByteOrACharacterTheCodePageLacksKeepsTheModelDialogOpen) {
    struct Case {
        int field;
        QString text;
        const char* message;
    };
    // A tab in a path field and a character outside the code page in the name are both refused,
    // with the focus moved to that field.
    const Case cases[] = {
        {CgiDlgData::kUp, QStringLiteral("move=up\tX"), "UPに使用できない文字が含まれています。"},
        {CgiDlgData::kName, QString::fromUtf8("\xF0\x9F\x93\xB7"), "カメラ名称に使用できない文字が含まれています。"},
    };
    for (const Case& c : cases) {
        bool refused = false;
        // The check is made inside the step, because the dialog is rejected and its state is gone
        // once exec returns.
        OnModalDialog<CCgiDlg>([this, &c, &refused](CCgiDlg& m) {
            m.Fields()->Edit(CgiDlgData::kName)->setText(QStringLiteral("X"));
            m.Fields()->Edit(CgiDlgData::kStream)->setText(QStringLiteral("video.mjpg"));
            m.Fields()->Edit(c.field)->setText(c.text);
            m.SaveButton()->click();
            refused = m.isVisible() && m_modals.Texts() == QStringList{QU8(c.message)} &&
                      m.focusWidget() == m.Fields()->Edit(c.field);
            m.reject();
        });
        // A standalone CCgiDlg is enough here; no list or frame is involved.
        CCgiDlg dlg;
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_TRUE(refused) << c.message << " / " << m_modals.Texts().join(QLatin1Char(';')).toStdString();
        m_modals.Clear();
    }
}

// The row that looks selected is the one the buttons act on: the first one when the
// dialog opens, after a delete the one that took its place (the last one at the end),
// and the fields show its model; with no model left they are empty.
TEST_F(CgilistDlgTest, TheSelectedRowIsTheOneShownAndDeleted) {
    const std::vector<CCgi> builtin = CCgi::BuiltinModels();
    WithListDialog([this, &builtin](CCgilistDlg& d) {
        EXPECT_EQ(d.SelectedRow(), 0);
        EXPECT_TRUE(d.List()->topLevelItem(0)->isSelected());
        // Delete asks for confirmation first; the catcher answers Ok.
        m_modals.Answer(QMessageBox::Ok);
        d.Button(CCgilistDlg::kDelete)->click();
        EXPECT_EQ(m_modals.Texts(), QStringList{QU8("選択されているカメラを削除します。よろしいですか？")});
        m_modals.Clear();
        ASSERT_EQ(d.List()->topLevelItemCount(), 24);
        // After deleting row 0, row 0 stays selected and now shows the former second model.
        EXPECT_EQ(d.SelectedRow(), 0);
        EXPECT_EQ(Shown(d, CgiDlgData::kName), QStr(builtin[1].name));
        EXPECT_EQ(Shown(d, CgiDlgData::kStream), QStr(builtin[1].streamPath));

        // Row 23 is the last of 24; after the delete, selection moves to the new last row, 22,
        // which holds builtin[23].
        Select(d, 23);
        // The Ok answer set above still applies after Clear, since this delete also goes through.
        d.Button(CCgilistDlg::kDelete)->click();
        ASSERT_EQ(d.List()->topLevelItemCount(), 23);
        EXPECT_EQ(d.SelectedRow(), 22);
        EXPECT_EQ(Shown(d, CgiDlgData::kName), QStr(builtin[23].name));
        m_modals.Clear();
    });
    ASSERT_EQ(theCameraCtlBarCore->Models().size(), 23u);
    EXPECT_EQ(theCameraCtlBarCore->Models()[22], builtin[23]);

    // A dialog built directly from a one-model vector. The empty lambda and the delete callback
    // stand in for the frame, and the callback gets the deleted row.
    std::vector<CCgi> one = {builtin[5]};
    int removed = -1;
    CCgilistDlg d(one, [] {}, [&one, &removed](int row) {
        removed = row;
        one.erase(one.begin() + row);
    });
    EXPECT_EQ(Shown(d, CgiDlgData::kName), QStr(builtin[5].name));
    m_modals.Answer(QMessageBox::Ok);
    d.Button(CCgilistDlg::kDelete)->click();
    EXPECT_EQ(removed, 0);
    // With no model left, nothing is selected and every field is empty.
    EXPECT_EQ(d.SelectedRow(), -1);
    for (int i = 0; i < CgiDlgData::kFieldCount; ++i) EXPECT_EQ(Shown(d, i), QString()) << i;
}

// 追加 -> 保存 with every field empty stores nothing: the name, then the stream path is
// asked for, each with the focus in its field, and キャンセル leaves the list as it was.
TEST_F(CgilistDlgTest, AModelWithoutANameOrAStreamPathIsNotAdded) {
    WithListDialog([this](CCgilistDlg& d) {
        QStringList said;
        OnModalDialog<CCgiDlg>([this, &said](CCgiDlg& m) {
            // Saving with every field empty first asks for the name and puts the focus on it.
            m.SaveButton()->click();
            said << m_modals.Texts();
            EXPECT_TRUE(m.isVisible());
            EXPECT_EQ(m.focusWidget(), m.Fields()->Edit(CgiDlgData::kName));
            m_modals.Clear();
            m.Fields()->Edit(CgiDlgData::kName)->setText(QStringLiteral("X"));
            // The name and an UP path are filled but the stream is still empty, so the stream is
            // asked for next; UP does not replace it.
            m.Fields()->Edit(CgiDlgData::kUp)->setText(QStringLiteral("up.cgi"));
            m.SaveButton()->click();
            said << m_modals.Texts();
            EXPECT_TRUE(m.isVisible());
            EXPECT_EQ(m.focusWidget(), m.Fields()->Edit(CgiDlgData::kStream));
            m_modals.Clear();
            m.reject();
        });
        d.Button(CCgilistDlg::kAdd)->click();
        EXPECT_EQ(said, QStringList({QU8("カメラ名称を入力してください。"), QU8("Get Stream Dataを入力してください。")}));
        EXPECT_EQ(d.List()->topLevelItemCount(), 25);
    });
    EXPECT_EQ(theCameraCtlBarCore->Models().size(), 25u);
    // A refused add writes no cgi.dat at all.
    EXPECT_FALSE(std::filesystem::exists(testenv::Home() + "/cgi.dat"));
    EXPECT_TRUE(m_modals.Boxes().empty());
}

// Deleting the first model asks first; the cameras on later models follow them (their
// index goes down with the model's), a camera on the deleted model names none, and
// connecting it says so without sending anything.
TEST_F(CgilistDlgTest, DeletingAModelAsksAndTheCamerasFollowTheirModels) {
    // A uses model 1, B model 0, and Z the last built-in model, 24; all three point at the same
    // fake server.
    FakeCamera camera;
    StoreNetworkCameras({NetworkCamera("A", camera.Port(), 1, 1), NetworkCamera("B", camera.Port(), 0, 2),
                         NetworkCamera("Z", camera.Port(), 24, 3)});
    WithListDialog([this](CCgilistDlg& d) {
        Select(d, 0);
        // A Cancel answer keeps the model; the Ok answer then deletes it.
        m_modals.Answer(QMessageBox::Cancel);
        d.Button(CCgilistDlg::kDelete)->click();
        EXPECT_EQ(d.List()->topLevelItemCount(), 25) << "Cancel keeps the model";
        m_modals.Answer(QMessageBox::Ok);
        d.Button(CCgilistDlg::kDelete)->click();
        ASSERT_EQ(d.List()->topLevelItemCount(), 24);
        EXPECT_EQ(d.List()->topLevelItem(0)->text(0), QStringLiteral("Panasonic BB-HCM 381 [640*480]"));
        EXPECT_EQ(d.SelectedRow(), 0);
    });
    ASSERT_EQ(m_modals.Texts(), QStringList(2, QU8("選択されているカメラを削除します。よろしいですか？")));
    for (const ModalCatcher::Box& box : m_modals.Boxes()) EXPECT_EQ(box.icon, QMessageBox::Information);
    m_modals.Clear();
    const std::vector<CCgi> stored = StoredModels();
    ASSERT_EQ(stored.size(), 24u);
    EXPECT_EQ(stored[0].name, "Panasonic BB-HCM 381 [640*480]");
    const std::vector<CNCamera>& cameras = theCameraCtlBarCore->Cameras();
    // A's model 1 becomes 0, B's deleted model 0 becomes -1, and Z's 24 becomes 23, both in memory
    // and in the saved camera file.
    EXPECT_EQ(cameras[0].model, 0);
    EXPECT_EQ(cameras[1].model, -1);
    EXPECT_EQ(cameras[2].model, 23);
    CNetworkCamera file;
    file.SerializeFile(false);
    std::vector<CNCamera> saved;
    file.GetData(saved);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].model, 0);
    EXPECT_EQ(saved[1].model, -1);
    EXPECT_EQ(saved[2].model, 23);

    // A asks for its own model's stream, Z is still an I-O DATA Qwatch.
    CCameraCtlBar& bar = *theCameraCtlBar;
    bar.SelectRow(0);
    bar.PressButton(CCameraCtlBar::kConnect);
    ASSERT_TRUE(camera.WaitRequests(1));
    // rfind with position 0 only tests the prefix, so the request must start with this line.
    EXPECT_EQ(camera.Requests()[0].rfind("GET /nphMotionJpeg?Resolution=640x480&amp;Quality=Motion HTTP/1.0\r\n", 0), 0u);
    bar.SelectRow(2);
    bar.PressButton(CCameraCtlBar::kConnect);
    ASSERT_TRUE(camera.WaitRequests(2));
    EXPECT_EQ(camera.Requests()[1].rfind("GET /snapshot.cgi HTTP/1.0\r\n", 0), 0u);
    EXPECT_TRUE(m_modals.Boxes().empty());

    // B's model is gone: refused, nothing sent.
    bar.SelectRow(1);
    bar.PressButton(CCameraCtlBar::kConnect);
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("選択されたカメラの機種が登録されていません。")});
    // B gets no slot, and the fake server still counts only the two earlier connections.
    EXPECT_EQ(CCameraCtlBarCore::FindSlot("B"), -1);
    EXPECT_EQ(camera.Connections(), 2);
}

TEST_F(CgilistDlgTest, AModelWithoutCommandPathsRequestsTheRootPathForEveryControl) {
    FakeCamera camera;
    // Model 25 is the model this test adds in the list dialog below, after the 25 built-in ones.
    StoreNetworkCameras({NetworkCamera("A", camera.Port(), 25, 1)});
    WithListDialog([](CCgilistDlg& d) {
        OnModalDialog<CCgiDlg>([](CCgiDlg& m) {
            m.Fields()->Edit(CgiDlgData::kName)->setText(QStringLiteral("X"));
            m.Fields()->Edit(CgiDlgData::kStream)->setText(QStringLiteral("stream"));
            m.SaveButton()->click();
        });
        d.Button(CCgilistDlg::kAdd)->click();
    });
    CCameraCtlBar& bar = *theCameraCtlBar;
    bar.PressButton(CCameraCtlBar::kConnect);
    ASSERT_TRUE(camera.WaitRequests(1));
    EXPECT_EQ(camera.Requests()[0].rfind("GET /stream HTTP/1.0\r\n", 0), 0u);
    // Home is enabled only once the connection is up, which is asynchronous; wait up to 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&bar] { return bar.Button(CCameraCtlBar::kHome)->isEnabled(); }, 5000));
    bar.PressButton(CCameraCtlBar::kHome);
    bar.PressButton(CCameraCtlBar::kZoomIn);
    ASSERT_TRUE(camera.WaitRequests(3));
    // With empty Home and ZoomIn paths, both controls request the root path "/".
    for (int i = 1; i < 3; ++i) EXPECT_EQ(camera.Requests()[i].rfind("GET / HTTP/1.0\r\n", 0), 0u) << i;
}
