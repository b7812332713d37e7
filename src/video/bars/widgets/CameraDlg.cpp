/*
 * Builds the network camera dialog, copies m_data into its controls each time exec runs, and on OK
 * gathers what was typed into a CameraDlgInput for CheckCameraDlg. The recording settings (mode,
 * rates, seconds, sensitivity, schedule, directories, event flag) live in a CRecordingPanel, which
 * the dialog reads through its accessors. A refused check shows the refusal, focuses the control
 * of the failing field and leaves m_data as it was. A passing check replaces m_data with the
 * checked data and accepts.
 */
#include "video/bars/widgets/CameraDlg.h"

#include "app/Settings.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "video/bars/widgets/IpAddressEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// m_models is kept as a reference, so the vector passed in must outlive the dialog.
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
    // r counts grid rows. A row with two fields puts label and edit at columns 0–1 and 2–3, while
    // a row with one field spans columns 1 to 3.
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

    m_panel = new CRecordingPanel(this, layout);

    AddDialogButtons(this, layout, [this] { OnOK(); });
}

// OnInitDialog runs on every exec, so the controls show whatever m_data holds at that moment, not
// what it held at construction.
int CCameraDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CCameraDlg::OnInitDialog() {
    m_name->setText(QStr(m_data.name));
    m_address->setText(QStr(m_data.address));
    m_user->setText(QStr(m_data.user));
    m_password->setText(QStr(m_data.password));
    m_port->setText(QString::number(m_data.port));
    m_displayRate->setText(QString::number(m_data.displayRate));
    m_flipCheck->setChecked(m_data.flip != 0);

    // The box is cleared before refilling so a second exec adds no duplicate names. A stored model
    // index outside the list, e.g. 5 with 3 models, gives -1 (nothing selected), and OnOK then
    // passes that -1 to the check.
    m_model->clear();
    for (const CCgi& model : m_models) m_model->addItem(QStr(model.name));
    m_model->setCurrentIndex(m_data.model >= 0 && m_data.model < m_model->count() ? m_data.model : -1);
    FillScreenBox(m_screen, m_data.screen);

    m_panel->Load({m_data.recordMode, m_data.recordRate, m_data.preSeconds, m_data.postSeconds, m_data.sensitivity,
                   m_data.schedule, m_data.homeDir, m_data.mirrorDir, m_data.eventAction});
}

// Picks the control that gets focus when the check refuses a field. For the address this is the
// first empty part of the address edit, or its first part when none is empty. Fields not handled
// here are the recording panel's.
QWidget* CCameraDlg::ControlOf(CameraDlgField field) const {
    switch (field) {
        case CameraDlgField::Address: return m_address->FirstEmptyField() ? m_address->FirstEmptyField() : m_address->Field(0);
        case CameraDlgField::Name: return m_name;
        case CameraDlgField::Port: return m_port;
        case CameraDlgField::DisplayRate: return m_displayRate;
        case CameraDlgField::User: return m_user;
        case CameraDlgField::Password: return m_password;
        default: return m_panel->ControlOf(field);
    }
}

void CCameraDlg::OnOK() {
    CameraDlgInput in;
    // Free-text fields go through Cp932 and the address through toStdString; the numeric edits go
    // through Typed.
    in.name = Cp932(m_name->text());
    in.address = m_address->text().toStdString();
    in.user = Cp932(m_user->text());
    in.password = Cp932(m_password->text());
    in.homeDir = Cp932(HomeEdit()->text());
    in.mirrorDir = Cp932(MirrorEdit()->text());
    in.port = Typed(m_port);
    in.displayRate = Typed(m_displayRate);
    in.recordRate = Typed(RecordRateEdit());
    in.preSeconds = Typed(PreEdit());
    in.postSeconds = Typed(PostEdit());
    in.sensitivity = Typed(SensitivityEdit());
    in.modelSelection = m_model->currentIndex();
    in.screenSelection = m_screen->currentIndex();
    in.recordRadio = m_panel->RecordRadioChecked();
    in.flip = m_flipCheck->isChecked();
    in.eventAction = EventCheck()->isChecked();
    in.scheduleCheck = ScheduleCheck()->isChecked();
    in.scheduleRows = m_panel->Rows();

    // Lets the check ask the operator a question; it counts as yes only when OK is pressed, and
    // Cancel or closing the box counts as no.
    const auto ask = [this](const std::string& question) {
        return MessageBox::Show(this, question, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
    };
    // The check also gets the current m_data and the settings, so it can compare against the
    // camera as it was before editing.
    const CameraDlgCheckResult result = CheckCameraDlg(in, m_data, g_Settings, ask);
    if (!result.ok) {
        ShowRefusal(this, DialogRefusal{result.field, result.message, result.libraryMessage}, ControlOf(result.field));
        return;
    }
    m_data = result.data;
    accept();
}
