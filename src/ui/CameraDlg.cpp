/*
 * Edits one network camera's settings in a modal dialog. The caller fills m_data and calls exec,
 * which first copies m_data into the controls and the schedule entries into m_rows. The add, edit
 * and delete buttons change only that vector and redraw the list from it each time. The OK button
 * runs OnOK, which gathers every control into a CameraDlgInput and passes it with the old m_data
 * to CheckCameraDlg. A refusal shows the message and focuses the named control; success stores the
 * checked data in m_data and accepts, while Cancel leaves m_data as it was.
 */
#include "ui/CameraDlg.h"

#include "app/AppNames.h"
#include "app/Settings.h"
#include "app/widgets/BrowseForFolder.h"
#include "ui/DialogControls.h"
#include "ui/IpAddressEdit.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"
#include "ui/RectimeDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The models vector is held by reference, so it must outlive the dialog; the constructor only
// builds controls, which stay empty until OnInitDialog fills them from m_data.
CCameraDlg::CCameraDlg(const std::vector<CCgi>& models, QWidget* parent) : QDialog(parent), m_models(models) {
    setWindowTitle(QStringLiteral("Network Camera"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QU8("ネットワークカメラ 追加・編集"), this));

    // Camera.
    auto* camera = new QGroupBox(QU8("設定"), this);
    auto* cg = new QGridLayout(camera);
    m_name = new QLineEdit(camera);
    m_address = new CIpAddressEdit(camera);
    m_user = new QLineEdit(camera);
    m_password = new QLineEdit(camera);
    m_password->setEchoMode(QLineEdit::Password);
    m_port = NewNumberEdit(camera);
    m_model = new QComboBox(camera);
    m_screen = new QComboBox(camera);
    m_displayRate = NewNumberEdit(camera);
    m_flipCheck = new QCheckBox(QU8("表示画像を上下反転する"), camera);
    // Grid row counter: a row's labels and controls share a row, and the post-increment on the
    // row's last widget moves on to the next; name and address span columns 1 to 3.
    int r = 0;
    cg->addWidget(new QLabel(QU8("名称"), camera), r, 0);
    cg->addWidget(m_name, r++, 1, 1, 3);
    cg->addWidget(new QLabel(QU8("IP アドレス"), camera), r, 0);
    cg->addWidget(m_address, r++, 1, 1, 3);
    cg->addWidget(new QLabel(QU8("ユーザ名"), camera), r, 0);
    cg->addWidget(m_user, r, 1);
    cg->addWidget(new QLabel(QU8("パスワード"), camera), r, 2);
    cg->addWidget(m_password, r++, 3);
    cg->addWidget(new QLabel(QU8("ポート"), camera), r, 0);
    cg->addWidget(m_port, r, 1);
    cg->addWidget(new QLabel(QU8("機種"), camera), r, 2);
    cg->addWidget(m_model, r++, 3);
    cg->addWidget(new QLabel(QU8("表示画面"), camera), r, 0);
    cg->addWidget(m_screen, r, 1);
    cg->addWidget(new QLabel(QU8("表示フレームレート"), camera), r, 2);
    cg->addWidget(m_displayRate, r++, 3);
    cg->addWidget(m_flipCheck, r++, 0, 1, 4);
    layout->addWidget(camera);

    // Recording.
    auto* recording = new QGroupBox(QU8("録画設定"), this);
    auto* rg = new QGridLayout(recording);
    const char* const modes[3] = {"録画しない", "常時録画", "動体検知録画"};
    // The button ids 0, 1 and 2 are the record modes, the same index used for m_recordRadios and
    // m_data.recordMode.
    auto* radios = new QButtonGroup(this);
    auto* radioRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_recordRadios[i] = new QRadioButton(QU8(modes[i]), recording);
        radios->addButton(m_recordRadios[i], i);
        radioRow->addWidget(m_recordRadios[i]);
        // Only the radio turning on calls OnRecordRadio, so one switch between modes runs it once
        // instead of also for the radio turning off.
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
    // One row per schedule entry in m_rows order, so a list row number is also an index into
    // m_rows.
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
        // With auto-default off these buttons never become the default when focused, so Enter
        // still goes to the 設定 button.
        m_listButtons[i]->setAutoDefault(false);
        listButtons->addWidget(m_listButtons[i]);
    }
    listButtons->addStretch();
    rg->addLayout(listButtons, 4, 3);
    connect(m_scheduleCheck, &QCheckBox::toggled, this, &CCameraDlg::OnCheckSchedule);
    connect(m_listButtons[0], &QPushButton::clicked, this, &CCameraDlg::OnAddSchedule);
    connect(m_listButtons[1], &QPushButton::clicked, this, &CCameraDlg::OnEditSchedule);
    connect(m_listButtons[2], &QPushButton::clicked, this, &CCameraDlg::OnDeleteSchedule);
    // A double-click first selects the row under the pointer, so OnEditSchedule finds it as the
    // selected row.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CCameraDlg::OnEditSchedule);
    layout->addWidget(recording);

    // Directories.
    auto* dirs = new QGroupBox(QU8("録画ディレクトリ"), this);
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
    connect(browseHome, &QPushButton::clicked, this, &CCameraDlg::OnBrowseHome);
    connect(browseMirror, &QPushButton::clicked, this, &CCameraDlg::OnBrowseMirror);
    layout->addWidget(dirs);

    // Events.
    auto* events = new QGroupBox(QU8("イベント通知設定"), this);
    auto* eg = new QVBoxLayout(events);
    m_eventCheck = new QCheckBox(QU8("イベント発生時、イベントアクションを実施する"), events);
    eg->addWidget(m_eventCheck);
    layout->addWidget(events);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QU8("設定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QU8("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // accepted runs OnOK instead of closing the dialog; it closes only when OnOK calls accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &CCameraDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Filling the controls here, not in the constructor, lets the caller set m_data between
// construction and exec; each exec reloads the controls and discards edits from an earlier run.
int CCameraDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CCameraDlg::OnInitDialog() {
    m_name->setText(QStr(m_data.name));
    m_address->setText(QStr(m_data.address));
    m_user->setText(QStr(m_data.user));
    m_password->setText(QStr(m_data.password));
    // Numbers are shown as plain decimal text; OnOK reads them back as typed, without parsing.
    m_port->setText(QString::number(m_data.port));
    m_displayRate->setText(QString::number(m_data.displayRate));
    m_home->setText(QStr(m_data.homeDir));
    m_mirror->setText(QStr(m_data.mirrorDir));
    m_recordRate->setText(QString::number(m_data.recordRate));
    m_pre->setText(QString::number(m_data.preSeconds));
    m_post->setText(QString::number(m_data.postSeconds));
    m_sensitivity->setText(QString::number(m_data.sensitivity));
    m_flipCheck->setChecked(m_data.flip != 0);

    // Clearing first lets OnInitDialog run more than once without doubling the items.
    m_model->clear();
    for (const CCgi& model : m_models) m_model->addItem(QStr(model.name));
    // An out-of-range model index leaves no model selected (index -1) instead of clamping; with 3
    // models and m_data.model 5 the box shows nothing.
    m_model->setCurrentIndex(m_data.model >= 0 && m_data.model < m_model->count() ? m_data.model : -1);
    m_screen->clear();
    m_screen->addItem(QStringLiteral("AUTO"));
    // Index 0 is AUTO and index i is screen i, so m_data.screen maps straight to an item; the
    // valid range is 0 to kScreenChoices.
    for (int i = 1; i <= CameraDlgData::kScreenChoices; ++i) m_screen->addItem(QString::number(i));
    m_screen->setCurrentIndex(m_data.screen >= 0 && m_data.screen < m_screen->count() ? m_data.screen : -1);

    // A recordMode outside 0..2 checks no radio, so all three are off.
    if (m_data.recordMode >= 0 && m_data.recordMode <= 2) m_recordRadios[m_data.recordMode]->setChecked(true);
    // Called directly because setChecked emits toggled only on a change, so an already checked
    // radio, or none checked, would otherwise leave the enabled states from before.
    OnRecordRadio();
    m_eventCheck->setChecked(m_data.eventAction == 1);

    m_scheduleCheck->setChecked(m_data.schedule.enabled == 1);
    // Same reason: toggled fires only when the check state actually changes.
    OnCheckSchedule();
    // The working copy of the schedule; edits change m_rows only, until OnOK hands it to the
    // check.
    m_rows = ScheduleRowsOf(m_data.schedule);
    ShowRows();
}

void CCameraDlg::OnRecordRadio() {
    const bool none = m_recordRadios[0]->isChecked();
    const bool motion = m_recordRadios[2]->isChecked();
    // Enabled for continuous and motion recording; with 録画しない or no radio on, both conditions fail
    // and it is disabled.
    m_recordRate->setEnabled(!none && (m_recordRadios[1]->isChecked() || motion));
    // Pre, post and sensitivity apply to motion recording only.
    for (QLineEdit* e : {m_pre, m_post, m_sensitivity}) e->setEnabled(motion);
}

void CCameraDlg::OnCheckSchedule() {
    const bool on = m_scheduleCheck->isChecked();
    m_list->setEnabled(on);
    // The list and all three buttons follow the check box; the rows stay in m_rows while disabled
    // and OnOK still passes them to the check.
    for (QPushButton* b : m_listButtons) b->setEnabled(on);
}

void CCameraDlg::ShowRows() {
    // Rebuilding drops the selection, which OnEditSchedule restores afterwards.
    m_list->clear();
    for (const ScheduleRow& row : m_rows)
        m_list->addTopLevelItem(new QTreeWidgetItem({QStr(row.DaysText()), QStr(row.TimeText())}));
}

int CCameraDlg::SelectedScheduleRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // The selection mode is single, so the first selected item is the only one; -1 means nothing
    // is selected.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void CCameraDlg::OnAddSchedule() {
    // Refuses before opening the editor once m_rows already holds ScheduleRow::kMaxRows entries.
    if (static_cast<int>(m_rows.size()) >= ScheduleRow::kMaxRows) {
        MessageBox::Error(this, Mb("録画曜日・時間指定は10個までです。"));
        return;
    }
    // A fresh editor with its default data; only an accepted result becomes a new last row.
    CRectimeDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted) return;
    m_rows.push_back(dlg.m_data.ToRow());
    ShowRows();
}

void CCameraDlg::OnEditSchedule() {
    const int row = SelectedScheduleRow();
    if (row < 0) return;
    CRectimeDlg dlg(this);
    // The editor starts from the chosen row's contents; on cancel m_rows is left untouched.
    dlg.m_data = RectimeData::FromRow(m_rows[static_cast<std::size_t>(row)]);
    if (dlg.exec() != QDialog::Accepted) return;
    m_rows[static_cast<std::size_t>(row)] = dlg.m_data.ToRow();
    ShowRows();
    // Reselects the edited row, since ShowRows cleared the list and its selection.
    m_list->setCurrentItem(m_list->topLevelItem(row));
}

void CCameraDlg::OnDeleteSchedule() {
    const int row = SelectedScheduleRow();
    if (row < 0) return;
    // Later rows move up by one, and the list is rebuilt with no row selected.
    m_rows.erase(m_rows.begin() + row);
    ShowRows();
}

void CCameraDlg::Browse(QLineEdit* edit) {
    // Starts the folder browser from the edit's current text; text that Cp932 cannot convert
    // starts it from an empty path.
    std::string path = Cp932(edit->text()).value_or(std::string());
    // The edit changes only when BrowseForFolder returns 0; any other result keeps the old text.
    if (BrowseForFolder(path, 256, this) == 0) edit->setText(QStr(path));
}

void CCameraDlg::OnBrowseHome() { Browse(m_home); }
void CCameraDlg::OnBrowseMirror() { Browse(m_mirror); }

// Maps the field a check refused to the control that takes focus; None gives nullptr, which
// FocusRefused ignores.
QWidget* CCameraDlg::ControlOf(CameraDlgField field) const {
    switch (field) {
        // For the address, the first empty part of the IP edit, or its first part when no part is
        // empty, so the cursor lands where typing is needed.
        case CameraDlgField::Address: return m_address->FirstEmptyField() ? m_address->FirstEmptyField() : m_address->Field(0);
        case CameraDlgField::Name: return m_name;
        case CameraDlgField::Port: return m_port;
        case CameraDlgField::DisplayRate: return m_displayRate;
        case CameraDlgField::RecordRate: return m_recordRate;
        case CameraDlgField::PreSeconds: return m_pre;
        case CameraDlgField::PostSeconds: return m_post;
        case CameraDlgField::Sensitivity: return m_sensitivity;
        case CameraDlgField::User: return m_user;
        case CameraDlgField::Password: return m_password;
        case CameraDlgField::HomeDir: return m_home;
        case CameraDlgField::MirrorDir: return m_mirror;
        case CameraDlgField::None: break;
    }
    return nullptr;
}

// Collects the controls' raw contents; all parsing and range checks happen in CheckCameraDlg, not
// here.
void CCameraDlg::OnOK() {
    CameraDlgInput in;
    in.name = Cp932(m_name->text());
    // The address is taken as UTF-8 text, the other strings through Cp932.
    in.address = m_address->text().toStdString();
    in.user = Cp932(m_user->text());
    in.password = Cp932(m_password->text());
    in.homeDir = Cp932(m_home->text());
    in.mirrorDir = Cp932(m_mirror->text());
    // Number fields go as the typed strings, so empty or non-numeric text reaches the check
    // unchanged.
    in.port = Typed(m_port);
    in.displayRate = Typed(m_displayRate);
    in.recordRate = Typed(m_recordRate);
    in.preSeconds = Typed(m_pre);
    in.postSeconds = Typed(m_post);
    in.sensitivity = Typed(m_sensitivity);
    in.modelSelection = m_model->currentIndex();
    in.screenSelection = m_screen->currentIndex();
    // The checked radio's index; with none checked, recordRadio keeps the value CameraDlgInput
    // starts with.
    for (int i = 0; i < 3; ++i)
        if (m_recordRadios[i]->isChecked()) in.recordRadio = i;
    in.flip = m_flipCheck->isChecked();
    in.eventAction = m_eventCheck->isChecked();
    in.scheduleCheck = m_scheduleCheck->isChecked();
    in.scheduleRows = m_rows;

    // Lets CheckCameraDlg ask questions during the check: Ok answers true and any other answer
    // false.
    const auto ask = [this](const std::string& question) {
        return MessageBox::Show(this, question, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
    };
    // Checks against the old m_data and the global settings; the result carries either the data to
    // keep or the refusal's message and field.
    const CameraDlgCheckResult result = CheckCameraDlg(in, m_data, g_Settings, ask);
    if (!result.ok) {
        // A library message is shown as a warning titled with the application name; other messages
        // go through MessageBox::Error, and an empty one shows nothing.
        if (result.libraryMessage) {
            QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kAppName), QStr(result.message), QMessageBox::Ok, this);
            MessageBox::Run(box);
        } else if (!result.message.empty()) {
            MessageBox::Error(this, result.message);
        }
        // Focus moves to the refused control even when no message was shown.
        FocusRefused(ControlOf(result.field));
        return;
    }
    // Only the checked result is stored; the controls' values are never copied into m_data
    // directly.
    m_data = result.data;
    accept();
}
