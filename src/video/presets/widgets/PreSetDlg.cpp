/*
 * Qt window of the preset dialog. It builds the widgets, forwards their clicks to a
 * CPreSetDlgCore, and carries out the IPreSetDlgView calls the core makes back.
 * RunForSelectedCamera, installed as a frame target, opens the dialog for the bar's selected row.
 * exec() runs the core's OnInitDialog before showing the window. Pictures from the preview thread
 * come in through a queued call, and only one such call is pending at a time. done() and the
 * destructor stop the step timer and the core, so no thread outlives the window.
 */
#include "video/presets/widgets/PreSetDlg.h"

#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/bars/widgets/CameraCtlBar.h"
#include "video/presets/widgets/SelStatic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Holds g_bPresetDlgOpen at 1 while the dialog runs.
struct PresetDlgOpenFlag {
    // Set for the object's lifetime; the destructor clears the flag however the scope is left.
    PresetDlgOpenFlag() { g_Settings.g_bPresetDlgOpen = 1; }
    ~PresetDlgOpenFlag() { g_Settings.g_bPresetDlgOpen = 0; }
};

// The bar's row is -1 when there is no bar. Exists() is tested before the core is dereferenced,
// and the row must be below its RowCount. Because open is declared before dlg, the dialog is
// destroyed first, and its destructor runs while the flag is still 1.
void RunForSelectedCamera(QWidget* parent) {
    const int row = theCameraCtlBar ? theCameraCtlBar->SelectedRow() : -1;
    if (row < 0 || !theCameraCtlBarCore.Exists() || row >= theCameraCtlBarCore->RowCount()) {
        MessageBox::Error(parent, Mb("プリセットを設定するカメラを選択してください。"));
        return;
    }
    PresetDlgOpenFlag open;
    CPreSetDlg dlg(row, parent);
    dlg.exec();
}

QLineEdit* NumberEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Wide enough for five zeros plus a 12-pixel margin.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    return edit;
}

QComboBox* HourBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Item index equals the hour (0..23), so currentIndex() and setCurrentIndex() read and write
    // hours directly.
    for (int h = 0; h < 24; ++h) box->addItem(QString::number(h));
    return box;
}

}  // namespace

void CPreSetDlg::InstallTarget() { g_FrameTargets.presetDlg = RunForSelectedCamera; }

void CPreSetDlg::RemoveTarget() { g_FrameTargets.presetDlg = nullptr; }

CPreSetDlg::CPreSetDlg(int cameraRow, QWidget* parent, CPreSetDlgCore::Options options)
    : QDialog(parent), m_cameraRow(cameraRow), m_core(*this, *theCameraCtlBarCore, options) {
    setWindowTitle(QStringLiteral("PreSet"));

    auto* heading = new QLabel(QU8("範囲指定による動体検知プリセット設定"), this);

    // Left: the area picture over the preset list.
    auto* areaBox = new QGroupBox(QU8("ホームポジション表示画像"), this);
    m_areaPicture = new CSelStatic(areaBox);
    m_areaPicture->setObjectName(QStringLiteral("static1064"));
    // Hands the area picture the core and the snapshot size.
    m_areaPicture->SetOwner(&m_core, SnapshotPicture::kWidth, SnapshotPicture::kHeight);
    auto* areaLayout = new QVBoxLayout(areaBox);
    areaLayout->addWidget(m_areaPicture);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list1005"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setMouseTracking(true);  // hot-track
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QU8("設定番号"), QU8("プリセット設定状態")});
    m_list->setColumnWidth(0, 60);
    m_list->setColumnWidth(1, 120);
    // itemClicked fires only for a click on an item, including the one already selected, not for
    // empty space in the list.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { m_core.OnClickList(); });

    AddButton(kSetPreset, "プリセット位置として設定");
    AddButton(kDelete, "削除");
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(Button(kSetPreset));
    listButtons->addWidget(Button(kDelete));

    auto* left = new QVBoxLayout;
    left->addWidget(areaBox);
    left->addWidget(m_list, 1);
    left->addLayout(listButtons);

    // Right: the preview, the camera buttons and the settings.
    auto* previewBox = new QGroupBox(QU8("プリセット位置設定画面"), this);
    m_preview = new QLabel(previewBox);
    m_preview->setObjectName(QStringLiteral("static1065"));
    m_preview->setFixedSize(SnapshotPicture::kWidth, SnapshotPicture::kHeight);
    m_preview->setStyleSheet(QStringLiteral("background: black"));
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(m_preview);

    struct Move {
        int id;
        const char* text;
        PresetPaths::Button button;
        int row, column;
    };
    // Each entry places a button on the grid by row and column. The cross fills columns 0 to 4 and
    // zoom sits in column 6, so column 5 stays empty as a gap.
    const Move moves[] = {
        {kUp, "↑", PresetPaths::Button::Up, 0, 2},
        {kUpSmall, "∧", PresetPaths::Button::UpSmall, 1, 2},
        {kLeft, "←", PresetPaths::Button::Left, 2, 0},
        {kLeftSmall, "＜", PresetPaths::Button::LeftSmall, 2, 1},
        {kHome, "○", PresetPaths::Button::Home, 2, 2},
        {kRightSmall, "＞", PresetPaths::Button::RightSmall, 2, 3},
        {kRight, "→", PresetPaths::Button::Right, 2, 4},
        {kDownSmall, "∨", PresetPaths::Button::DownSmall, 3, 2},
        {kDown, "↓", PresetPaths::Button::Down, 4, 2},
        {kZoomTele, "▲", PresetPaths::Button::ZoomTele, 1, 6},
        {kZoomWide, "▼", PresetPaths::Button::ZoomWide, 3, 6},
    };
    auto* cross = new QGridLayout;
    cross->setSpacing(2);
    for (const Move& m : moves) {
        QPushButton* b = AddButton(m.id, m.text);
        b->setFixedSize(32, 28);
        cross->addWidget(b, m.row, m.column);
        connect(b, &QPushButton::clicked, this, [this, button = m.button] { m_core.OnCameraButton(button); });
    }
    // Keeps the empty column 5 open as a 16-pixel gap between the cross and the zoom buttons.
    cross->setColumnMinimumWidth(5, 16);

    auto* presetBox = new QGroupBox(QU8("プリセット移動"), this);
    auto* presetRow = new QHBoxLayout(presetBox);
    presetRow->setSpacing(2);
    for (int n = 0; n <= 8; ++n) {
        // Button 0 gets kPreset0; n from 1 to 8 gets kPreset1 + n - 1, so n = 3 gives kPreset1 +
        // 2.
        const int id = n == 0 ? kPreset0 : kPreset1 + n - 1;
        QPushButton* b = AddButton(id, std::to_string(n).c_str());
        b->setFixedSize(28, 24);
        presetRow->addWidget(b);
        // n is captured by value, so each button moves to its own preset, with 0 being the home
        // preset.
        connect(b, &QPushButton::clicked, this, [this, n] { m_core.OnGoPreset(n); });
    }

    m_sensitivity = NumberEdit(this, "edit1048");
    m_runTime = NumberEdit(this, "edit1047");
    m_activeHours = new QCheckBox(QU8("プリセット有効時間を指定"), this);
    m_activeHours->setObjectName(QStringLiteral("check1039"));
    m_fromHour = HourBox(this, "combo1069");
    m_toHour = HourBox(this, "combo1070");
    m_sound = new QCheckBox(QU8("動体検知時に音声を再生"), this);
    m_sound->setObjectName(QStringLiteral("check1040"));
    // Ticking or clearing the box enables or disables both hour boxes.
    connect(m_activeHours, &QCheckBox::toggled, this, [this] { OnCheckActiveTime(); });

    auto* settings = new QGridLayout;
    settings->addWidget(new QLabel(QU8("感度"), this), 0, 0);
    settings->addWidget(m_sensitivity, 0, 1);
    settings->addWidget(new QLabel(QStringLiteral("%"), this), 0, 2);
    settings->addWidget(new QLabel(QU8("プリセット実行時間"), this), 1, 0);
    settings->addWidget(m_runTime, 1, 1);
    settings->addWidget(new QLabel(QU8("秒"), this), 1, 2);
    auto* hours = new QHBoxLayout;
    hours->addWidget(m_activeHours);
    hours->addWidget(m_fromHour);
    hours->addWidget(new QLabel(QU8("～"), this));
    hours->addWidget(m_toHour);
    hours->addStretch(1);
    settings->addLayout(hours, 2, 0, 1, 4);
    settings->addWidget(m_sound, 3, 0, 1, 4);
    settings->setColumnStretch(3, 1);

    AddButton(kSave, "保存");
    AddButton(kCancel, "キャンセル");
    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    closing->addWidget(Button(kSave));
    closing->addWidget(Button(kCancel));

    auto* right = new QVBoxLayout;
    right->addWidget(previewBox);
    right->addLayout(cross);
    right->addWidget(presetBox);
    right->addLayout(settings);
    right->addStretch(1);
    right->addLayout(closing);

    auto* halves = new QHBoxLayout;
    halves->addLayout(left);
    halves->addLayout(right);
    auto* top = new QVBoxLayout(this);
    top->addWidget(heading);
    top->addLayout(halves);

    connect(Button(kSetPreset), &QPushButton::clicked, this, [this] { m_core.OnSetPreset(); });
    connect(Button(kDelete), &QPushButton::clicked, this, [this] { m_core.OnDeletePreset(); });
    connect(Button(kSave), &QPushButton::clicked, this, [this] { OnSave(); });
    connect(Button(kCancel), &QPushButton::clicked, this, [this] { reject(); });
    // AddButton turns autoDefault off on every button, so Enter reaches Save rather than whichever
    // button has focus.
    Button(kSave)->setDefault(true);

    // Single-shot: each ScheduleStep produces one Step(), and a new start replaces a pending one.
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, [this] { m_core.Step(); });

    // The handler runs on the preview thread. exchange returns the previous value, so while a
    // repaint is already queued, further pictures ask for nothing. ShowPreview still shows the
    // latest one, because it reads the picture when it runs.
    m_core.SetPreviewHandler([this] {
        // From the preview thread: one repaint at a time is asked for.
        if (m_previewPending.exchange(true)) return;
        QMetaObject::invokeMethod(this, [this] { ShowPreview(); }, Qt::QueuedConnection);
    });
}

// The timer stops first so that no Step() reaches a stopped core. Stop() joins the threads before
// the widgets and m_previewPending, which the preview handler touches, are destroyed.
CPreSetDlg::~CPreSetDlg() {
    m_stepTimer.stop();
    m_core.Stop();
}

// Every button is kept in m_buttons by id, which is what Button, PressButton and SetBusy go
// through.
QPushButton* CPreSetDlg::AddButton(int id, const char* text) {
    auto* button = new QPushButton(QU8(text), this);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setAutoDefault(false);
    m_buttons[id] = button;
    return button;
}

// nullptr for an id that AddButton never registered.
QPushButton* CPreSetDlg::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Only an enabled button is clicked, so during a timed step this is ignored just as a user's click
// would be.
void CPreSetDlg::PressButton(int id) {
    if (QPushButton* b = Button(id); b && b->isEnabled()) b->click();
}

// Runs once; a second exec() skips it. When the core refuses, its message has already been shown
// and the dialog is not opened.
bool CPreSetDlg::OnInitDialog() {
    if (m_initialised) return true;
    if (!m_core.OnInitDialog(m_cameraRow)) return false;
    m_initialised = true;
    const CPreSetDlgCore::Fields f = m_core.InitialFields();
    m_sensitivity->setText(QStr(f.sensitivity));
    m_runTime->setText(QStr(f.runTime));
    m_activeHours->setChecked(f.activeHours);
    m_fromHour->setCurrentIndex(f.fromHour);
    m_toHour->setCurrentIndex(f.toHour);
    m_sound->setChecked(f.sound);
    // setChecked emits toggled only on a change, so the hour boxes' state is set here directly for
    // an unchanged box.
    OnCheckActiveTime();
    return true;
}

int CPreSetDlg::exec() {
    // A failed start returns Rejected without showing the window.
    if (!OnInitDialog()) return QDialog::Rejected;
    return QDialog::exec();
}

// Every way of ending the dialog, whether accept, reject or close, comes through here, so the
// preview and the commands end with the window.
void CPreSetDlg::done(int result) {
    m_stepTimer.stop();
    m_core.Stop();
    QDialog::done(result);
}

void CPreSetDlg::OnCheckActiveTime() {
    const bool on = m_activeHours->isChecked();
    m_fromHour->setEnabled(on);
    m_toHour->setEnabled(on);
}

// Text that Cp932 cannot convert becomes an empty string, which then goes to the core's OnOK.
CPreSetDlgCore::Fields CPreSetDlg::Fields() const {
    CPreSetDlgCore::Fields f;
    f.sensitivity = Cp932(m_sensitivity->text()).value_or("");
    f.runTime = Cp932(m_runTime->text()).value_or("");
    f.activeHours = m_activeHours->isChecked();
    f.fromHour = m_fromHour->currentIndex();
    f.toHour = m_toHour->currentIndex();
    f.sound = m_sound->isChecked();
    return f;
}

void CPreSetDlg::OnSave() {
    // The dialog is accepted only when the core saved; otherwise it stays open.
    if (m_core.OnOK(Fields())) accept();
}

void CPreSetDlg::ShowPreview() {
    // Cleared before the picture is read, so a picture arriving during this call asks for another
    // repaint.
    m_previewPending = false;
    // Pictures queued before Stop are dropped once the preview has ended.
    if (!m_core.PreviewRunning()) return;
    const std::shared_ptr<const SnapshotPicture> picture = m_core.Preview();
    if (!picture) return;
    // A copy that owns its pixels: the pixmap may keep the image's data, and the picture
    // goes when the preview thread has the next one.
    QImage image =
        QImage(picture->pixels.data(), picture->width, picture->height, picture->stride, QImage::Format_RGB32).copy();
    // The label is fixed at the snapshot size, so a picture of any other size is stretched to fit,
    // ignoring its aspect ratio.
    if (image.size() != m_preview->size())
        image = image.scaled(m_preview->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_preview->setPixmap(QPixmap::fromImage(std::move(image)));
}

// ---- IPreSetDlgView ------------------------------------------------------------------------

void CPreSetDlg::ShowMessage(const std::string& text, NoticeIcon icon) { MessageBox::Show(this, text, MessageBox::IconOf(icon)); }

bool CPreSetDlg::AskOkCancel(const std::string& text) {
    // Any answer but OK, including closing the box, gives false.
    return MessageBox::Show(this, text, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool CPreSetDlg::AskYesNo(const std::string& text) {
    // Any answer but Yes gives false.
    return MessageBox::Show(this, text, QMessageBox::Information, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int CPreSetDlg::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // The list allows a single selection, so the first selected item is the row; -1 when nothing
    // is selected.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void CPreSetDlg::SelectRow(int row) {
    // Clearing first means that -1 or a row past the end leaves nothing selected.
    m_list->clearSelection();
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item) return;
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
    m_list->setFocus();
}

void CPreSetDlg::FillRow(int row) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    const std::vector<CPreSetDlgCore::Row>& rows = m_core.Rows();
    // A row that the list or the core lacks is left untouched.
    if (!item || row < 0 || row >= static_cast<int>(rows.size())) return;
    const CPreSetDlgCore::Row& r = rows[static_cast<std::size_t>(row)];
    item->setText(0, QString::number(r.number));
    item->setText(1, r.stored ? QU8("設定済み") : QU8("未設定"));
}

void CPreSetDlg::RowInserted(int row) {
    // A blank item is inserted and then filled from the core's row at that index, so the core must
    // already hold that row.
    m_list->insertTopLevelItem(row, new QTreeWidgetItem);
    FillRow(row);
}

// takeTopLevelItem returns nullptr for a row out of range, and deleting nullptr does nothing.
void CPreSetDlg::RowRemoved(int row) { delete m_list->takeTopLevelItem(row); }

void CPreSetDlg::RowChanged(int row) { FillRow(row); }

void CPreSetDlg::RowsReset() {
    m_list->clear();
    // Rebuilds the whole list, one row for each of the core's rows, in order.
    for (int row = 0; row < static_cast<int>(m_core.Rows().size()); ++row) RowInserted(row);
}

void CPreSetDlg::AreasChanged() { m_areaPicture->update(); }

void CPreSetDlg::SetBusy(bool busy) {
    // Every registered button except Cancel follows the busy state. The list, the edits and the
    // check boxes stay enabled.
    for (auto& [id, button] : m_buttons)
        if (id != kCancel) button->setEnabled(!busy);
    // Disabling the area picture stops its mouse input from reaching the core during a step.
    m_areaPicture->setEnabled(!busy);
    if (busy) setCursor(Qt::BusyCursor);
    else unsetCursor();
}

// Restarting the single-shot timer replaces any step not yet run.
void CPreSetDlg::ScheduleStep(int ms) { m_stepTimer.start(ms); }

void CPreSetDlg::EndDialog(bool saved) {
    // Goes through accept() or reject(), and so through done(), which stops the core.
    if (saved) accept();
    else reject();
}
