/*
 * Builds three group boxes, for recording, directories and events, into a dialog's layout, and
 * keeps the schedule entries in m_rows. The tree view is only a display of m_rows: ShowRows
 * rebuilds it after every change, so list row i is always m_rows[i]. Load fills the controls and
 * then runs the enabling handlers itself. Add and Edit go through CRectimeDlg; Delete asks no
 * question. The free functions give the camera dialogs a shared screen combo, the 設定/キャンセル
 * buttons, and the way a refused OK is shown.
 */
#include "video/bars/widgets/RecordingPanel.h"

#include "app/AppNames.h"
#include "app/widgets/BrowseForFolder.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "video/bars/widgets/RectimeDlg.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The panel is a QObject child of the dialog, so the dialog deletes it; its controls belong to the
// group boxes.
CRecordingPanel::CRecordingPanel(QDialog* dialog, QBoxLayout* layout) : QObject(dialog), m_dialog(dialog) {
    // Recording.
    auto* recording = new QGroupBox(QU8("録画設定"), dialog);
    auto* rg = new QGridLayout(recording);
    const char* const modes[3] = {"録画しない", "常時録画", "動体検知録画"};
    // The group makes the radios exclusive, and the ids 0 to 2 are the record-mode values that
    // Load and RecordRadioChecked use.
    auto* radios = new QButtonGroup(recording);
    auto* radioRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_recordRadios[i] = new QRadioButton(QU8(modes[i]), recording);
        radios->addButton(m_recordRadios[i], i);
        radioRow->addWidget(m_recordRadios[i]);
        // Only the radio that turns on calls the handler, so a switch runs OnRecordRadio once and
        // not again for the radio turning off.
        connect(m_recordRadios[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) OnRecordRadio();
        });
    }
    rg->addLayout(radioRow, 0, 0, 1, 4);
    m_recordRate = NewNumberEdit(recording);
    m_pre = NewNumberEdit(recording);
    m_post = NewNumberEdit(recording);
    m_sensitivity = NewNumberEdit(recording);
    rg->addWidget(new QLabel(QU8("録画フレームレート"), recording), 1, 0);
    rg->addWidget(m_recordRate, 1, 1);
    rg->addWidget(new QLabel(QU8("感度 (%)"), recording), 1, 2);
    rg->addWidget(m_sensitivity, 1, 3);
    rg->addWidget(new QLabel(QU8("動体検知前 (秒)"), recording), 2, 0);
    rg->addWidget(m_pre, 2, 1);
    rg->addWidget(new QLabel(QU8("動体検知後 (秒)"), recording), 2, 2);
    rg->addWidget(m_post, 2, 3);
    m_scheduleCheck = new QCheckBox(QU8("録画する時間・曜日を指定する"), recording);
    rg->addWidget(m_scheduleCheck, 3, 0, 1, 4);
    m_list = new QTreeWidget(recording);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QU8("曜日指定"), QU8("時間指定")});
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 120);
    m_list->setMinimumHeight(110);
    rg->addWidget(m_list, 4, 0, 1, 3);
    auto* listButtons = new QVBoxLayout;
    const char* const buttonTexts[3] = {"追加", "編集", "削除"};
    for (int i = 0; i < 3; ++i) {
        m_listButtons[i] = new QPushButton(QU8(buttonTexts[i]), recording);
        // The list buttons are kept from taking the Enter key when one of them has the focus.
        m_listButtons[i]->setAutoDefault(false);
        listButtons->addWidget(m_listButtons[i]);
    }
    listButtons->addStretch();
    rg->addLayout(listButtons, 4, 3);
    connect(m_scheduleCheck, &QCheckBox::toggled, this, &CRecordingPanel::OnCheckSchedule);
    connect(m_listButtons[0], &QPushButton::clicked, this, &CRecordingPanel::OnAddSchedule);
    connect(m_listButtons[1], &QPushButton::clicked, this, &CRecordingPanel::OnEditSchedule);
    connect(m_listButtons[2], &QPushButton::clicked, this, &CRecordingPanel::OnDeleteSchedule);
    // Qt drops the item and column arguments, so a double-click edits whichever row is selected.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CRecordingPanel::OnEditSchedule);
    layout->addWidget(recording);

    // Directories.
    auto* dirs = new QGroupBox(QU8("録画ディレクトリ"), dialog);
    auto* dg = new QGridLayout(dirs);
    m_home = new QLineEdit(dirs);
    m_mirror = new QLineEdit(dirs);
    auto* browseHome = new QPushButton(QU8("▼"), dirs);
    auto* browseMirror = new QPushButton(QU8("▼"), dirs);
    for (QPushButton* b : {browseHome, browseMirror}) {
        b->setAutoDefault(false);
        b->setFixedWidth(28);
    }
    dg->addWidget(new QLabel(QU8("ホーム"), dirs), 0, 0);
    dg->addWidget(m_home, 0, 1);
    dg->addWidget(browseHome, 0, 2);
    dg->addWidget(new QLabel(QU8("ミラー"), dirs), 1, 0);
    dg->addWidget(m_mirror, 1, 1);
    dg->addWidget(browseMirror, 1, 2);
    connect(browseHome, &QPushButton::clicked, this, &CRecordingPanel::OnBrowseHome);
    connect(browseMirror, &QPushButton::clicked, this, &CRecordingPanel::OnBrowseMirror);
    layout->addWidget(dirs);

    // Events.
    auto* events = new QGroupBox(QU8("イベント通知設定"), dialog);
    auto* eg = new QVBoxLayout(events);
    m_eventCheck = new QCheckBox(QU8("イベント発生時、イベントアクションを実施する"), events);
    eg->addWidget(m_eventCheck);
    layout->addWidget(events);
}

// The enabling handlers are called directly because setChecked emits toggled only when the state
// changes. Only the value 1 turns the event and schedule checks on.
void CRecordingPanel::Load(const Fields& f) {
    m_recordRate->setText(QString::number(f.recordRate));
    m_pre->setText(QString::number(f.preSeconds));
    m_post->setText(QString::number(f.postSeconds));
    m_sensitivity->setText(QString::number(f.sensitivity));
    m_home->setText(QStr(f.homeDir));
    m_mirror->setText(QStr(f.mirrorDir));
    // A mode outside 0 to 2, such as 3, leaves the radios as they were.
    if (f.recordMode >= 0 && f.recordMode <= 2) m_recordRadios[f.recordMode]->setChecked(true);
    OnRecordRadio();
    m_eventCheck->setChecked(f.eventAction == 1);
    m_scheduleCheck->setChecked(f.schedule.enabled == 1);
    OnCheckSchedule();
    m_rows = ScheduleRowsOf(f.schedule);
    ShowRows();
}

int CRecordingPanel::RecordRadioChecked() const {
    for (int i = 0; i < 3; ++i)
        if (m_recordRadios[i]->isChecked()) return i;
    // -1 can only mean no radio was ever checked, because the exclusive group lets no radio be
    // unchecked from the UI.
    return -1;
}

// The record rate is used by constant and motion recording; pre, post and sensitivity only by
// motion. With no radio checked, all four are disabled.
void CRecordingPanel::OnRecordRadio() {
    const bool none = m_recordRadios[0]->isChecked();
    const bool motion = m_recordRadios[2]->isChecked();
    m_recordRate->setEnabled(!none && (m_recordRadios[1]->isChecked() || motion));
    for (QLineEdit* e : {m_pre, m_post, m_sensitivity}) e->setEnabled(motion);
}

// Unchecking only disables the list and its buttons; m_rows keeps its entries.
void CRecordingPanel::OnCheckSchedule() {
    const bool on = m_scheduleCheck->isChecked();
    m_list->setEnabled(on);
    for (QPushButton* b : m_listButtons) b->setEnabled(on);
}

// The rebuild also drops the selection, which OnEditSchedule sets again afterwards.
void CRecordingPanel::ShowRows() {
    m_list->clear();
    for (const ScheduleRow& row : m_rows)
        m_list->addTopLevelItem(new QTreeWidgetItem({QStr(row.DaysText()), QStr(row.TimeText())}));
}

int CRecordingPanel::SelectedScheduleRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // The top-level index is the m_rows index, because ShowRows adds the rows in order.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void CRecordingPanel::OnAddSchedule() {
    // The cap is checked before the entry dialog opens; the message names 10 entries.
    if (static_cast<int>(m_rows.size()) >= ScheduleRow::kMaxRows) {
        MessageBox::Error(m_dialog, Mb("録画曜日・時間指定は10個までです。"));
        return;
    }
    // A new entry starts from RectimeData's defaults and is added only when the dialog is
    // accepted.
    CRectimeDlg dlg(m_dialog);
    if (dlg.exec() != QDialog::Accepted) return;
    m_rows.push_back(dlg.m_data.ToRow());
    ShowRows();
}

void CRecordingPanel::OnEditSchedule() {
    const int row = SelectedScheduleRow();
    if (row < 0) return;
    CRectimeDlg dlg(m_dialog);
    // The dialog starts from the selected entry; if it is cancelled, the row stays as it was.
    dlg.m_data = RectimeData::FromRow(m_rows[static_cast<std::size_t>(row)]);
    if (dlg.exec() != QDialog::Accepted) return;
    m_rows[static_cast<std::size_t>(row)] = dlg.m_data.ToRow();
    ShowRows();
    m_list->setCurrentItem(m_list->topLevelItem(row));
}

void CRecordingPanel::OnDeleteSchedule() {
    const int row = SelectedScheduleRow();
    if (row < 0) return;
    // Later entries move up one index, and the rebuild leaves no row selected.
    m_rows.erase(m_rows.begin() + row);
    ShowRows();
}

void CRecordingPanel::Browse(QLineEdit* edit) {
    // If the text does not convert to CP932, browsing starts from an empty path; the edit changes
    // only when BrowseForFolder returns 0.
    std::string path = Cp932(edit->text()).value_or(std::string());
    if (BrowseForFolder(path, 256, m_dialog) == 0) edit->setText(QStr(path));
}

void CRecordingPanel::OnBrowseHome() { Browse(m_home); }
void CRecordingPanel::OnBrowseMirror() { Browse(m_mirror); }

QWidget* CRecordingPanel::ControlOf(CameraDlgField field) const {
    switch (field) {
        case CameraDlgField::RecordRate: return m_recordRate;
        case CameraDlgField::PreSeconds: return m_pre;
        case CameraDlgField::PostSeconds: return m_post;
        case CameraDlgField::Sensitivity: return m_sensitivity;
        case CameraDlgField::HomeDir: return m_home;
        case CameraDlgField::MirrorDir: return m_mirror;
        // Fields that the dialog owns itself have no control here; callers get nullptr.
        default: return nullptr;
    }
}

// Focus goes to the control even when no box was shown, as with an empty message.
void ShowRefusal(QDialog* dialog, const DialogRefusal& refusal, QWidget* control) {
    if (refusal.libraryMessage) {
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kAppName), QStr(refusal.message), QMessageBox::Ok, dialog);
        MessageBox::Run(box);
    } else if (!refusal.message.empty()) {
        MessageBox::Error(dialog, refusal.message);
    }
    FocusRefused(control);
}

void FillScreenBox(QComboBox* box, int screen) {
    box->clear();
    box->addItem(QStringLiteral("AUTO"));
    for (int i = 1; i <= 16; ++i) box->addItem(QString::number(i));
    // The index equals screen: 0 selects AUTO and 16 selects "16"; a value such as 17 or -1 leaves
    // nothing selected.
    box->setCurrentIndex(screen >= 0 && screen < box->count() ? screen : -1);
}

void AddDialogButtons(QDialog* dialog, QBoxLayout* layout, const std::function<void()>& onOk) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QU8("設定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QU8("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // accepted runs onOk instead of accept, so the dialog closes only if onOk accepts it; with the
    // dialog as context, the connection ends with the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, onOk);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}
