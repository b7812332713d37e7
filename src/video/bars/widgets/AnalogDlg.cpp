/*
 * Builds the analog camera dialog's controls and copies m_data into them when exec runs. On OK it
 * gathers the control texts into an AnalogDlgInput, and CheckAnalogDlg checks that against m_data
 * and the settings. The recording part of the form is a CRecordingPanel, and ControlOf finds the
 * control of a refused field there or among this dialog's own controls. m_data changes only when
 * the checks pass and the dialog is accepted.
 */
#include "video/bars/widgets/AnalogDlg.h"

#include "app/Settings.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

CAnalogDlg::CAnalogDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Anlog Camera"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QU8("アナログカメラ 編集"), this));

    auto* camera = new QGroupBox(QU8("設定"), this);
    auto* cg = new QGridLayout(camera);
    m_name = new QLineEdit(camera);
    m_device = new QLineEdit(camera);
    // The device and its input number are shown only; OnOK never reads them back.
    m_device->setEnabled(false);
    m_deviceNumber = NewNumberEdit(camera);
    m_deviceNumber->setEnabled(false);
    m_screen = new QComboBox(camera);
    m_displayRate = NewNumberEdit(camera);
    m_resolution = new QComboBox(camera);
    // r counts grid rows, and the r++ on each row's last widget moves on to the next row. This
    // gives four rows: name, device with input, screen with rate, and resolution.
    int r = 0;
    cg->addWidget(new QLabel(QU8("名称"), camera), r, 0);
    cg->addWidget(m_name, r++, 1, 1, 3);
    cg->addWidget(new QLabel(QU8("デバイス"), camera), r, 0);
    cg->addWidget(m_device, r, 1);
    cg->addWidget(new QLabel(QStringLiteral("Input"), camera), r, 2);
    cg->addWidget(m_deviceNumber, r++, 3);
    cg->addWidget(new QLabel(QU8("表示画面"), camera), r, 0);
    cg->addWidget(m_screen, r, 1);
    cg->addWidget(new QLabel(QU8("表示フレームレート"), camera), r, 2);
    cg->addWidget(m_displayRate, r++, 3);
    cg->addWidget(new QLabel(QU8("解像度"), camera), r, 0);
    cg->addWidget(m_resolution, r++, 1);
    layout->addWidget(camera);

    m_panel = new CRecordingPanel(this, layout);

    AddDialogButtons(this, layout, [this] { OnOK(); });
}

// Fills the controls from m_data, which the caller sets after construction, just before the modal
// loop starts.
int CAnalogDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CAnalogDlg::OnInitDialog() {
    m_name->setText(QStr(m_data.name));
    m_device->setText(QStr(m_data.deviceName));
    m_deviceNumber->setText(QString::number(m_data.deviceNumber));
    m_displayRate->setText(QString::number(m_data.displayRate));
    FillScreenBox(m_screen, m_data.screen);
    m_resolution->clear();
    m_resolution->addItems({QStringLiteral("640*480"), QStringLiteral("320*240"), QStringLiteral("160*120")});
    // An index outside the three sizes selects nothing: resolution 1 selects 320*240, and 5 leaves
    // the box empty.
    m_resolution->setCurrentIndex(m_data.resolution >= 0 && m_data.resolution < m_resolution->count() ? m_data.resolution : -1);
    m_panel->Load({m_data.recordMode, m_data.recordRate, m_data.preSeconds, m_data.postSeconds, m_data.sensitivity,
                   m_data.schedule, m_data.homeDir, m_data.mirrorDir, m_data.eventAction});
}

QWidget* CAnalogDlg::ControlOf(CameraDlgField field) const {
    switch (field) {
        case CameraDlgField::Name: return m_name;
        case CameraDlgField::DisplayRate: return m_displayRate;
        default: return m_panel->ControlOf(field);
    }
}

void CAnalogDlg::OnOK() {
    const CRecordingPanel& p = *m_panel;
    AnalogDlgInput in;
    // Names and directories are converted to CP932, while numeric fields stay raw text for the
    // check to parse.
    in.name = Cp932(m_name->text());
    in.homeDir = Cp932(p.HomeEdit()->text());
    in.mirrorDir = Cp932(p.MirrorEdit()->text());
    in.displayRate = m_displayRate->text().toStdString();
    in.recordRate = p.RecordRateEdit()->text().toStdString();
    in.preSeconds = p.PreEdit()->text().toStdString();
    in.postSeconds = p.PostEdit()->text().toStdString();
    in.sensitivity = p.SensitivityEdit()->text().toStdString();
    in.resolutionSelection = m_resolution->currentIndex();
    in.screenSelection = m_screen->currentIndex();
    in.recordRadio = p.RecordRadioChecked();
    in.eventAction = p.EventCheck()->isChecked();
    in.scheduleCheck = p.ScheduleCheck()->isChecked();
    in.scheduleRows = p.Rows();

    // The check may need a confirmation; ask shows an OK/Cancel box and is true only for OK.
    const auto ask = [this](const std::string& question) {
        return MessageBox::Show(this, question, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
    };
    const AnalogDlgCheckResult result = CheckAnalogDlg(in, m_data, g_Settings, ask);
    if (!result.ok) {
        // On refusal the dialog stays open, and ShowRefusal gets the control of the refused field.
        ShowRefusal(this, result.refusal, ControlOf(result.refusal.field));
        return;
    }
    // Takes the checked data, not the raw input.
    m_data = result.data;
    accept();
}
