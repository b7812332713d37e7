#pragma once
// The network camera dialog ("Network Camera"): one camera's name, address,
// credentials, port, model, screen, frame rates, recording mode with its motion
// settings, recording directories, flip, event-action flag and up to 10 weekly
// schedule entries. The caller sets m_data, runs the dialog and takes m_data back
// after it was accepted; the dialog reads no store and writes no file.

#include "cameras/CameraDlgCheck.h"
#include "cameras/Cgi.h"
#include "video/bars/widgets/RecordingPanel.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class CIpAddressEdit;

class CCameraDlg : public QDialog {
    Q_OBJECT
public:
    // models: the camera-model list whose names the model box offers.
    explicit CCameraDlg(const std::vector<CCgi>& models, QWidget* parent = nullptr);

    CameraDlgData m_data;

    // Moves the fields into the controls; exec() runs it first.
    void OnInitDialog();
    // The checks of OK; the dialog ends accepted only when every check passes.
    void OnOK();
    void OnAddSchedule() { m_panel->OnAddSchedule(); }
    void OnEditSchedule() { m_panel->OnEditSchedule(); }
    void OnDeleteSchedule() { m_panel->OnDeleteSchedule(); }
    void OnBrowseHome() { m_panel->OnBrowseHome(); }
    void OnBrowseMirror() { m_panel->OnBrowseMirror(); }

    int exec() override;

    // The schedule list's rows as they stand.
    const std::vector<ScheduleRow>& ScheduleRows() const { return m_panel->Rows(); }

    // Controls, for the bar and for tests.
    QLineEdit* NameEdit() const { return m_name; }
    CIpAddressEdit* AddressEdit() const { return m_address; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* DisplayRateEdit() const { return m_displayRate; }
    QLineEdit* HomeEdit() const { return m_panel->HomeEdit(); }
    QLineEdit* MirrorEdit() const { return m_panel->MirrorEdit(); }
    QComboBox* ModelBox() const { return m_model; }
    QComboBox* ScreenBox() const { return m_screen; }
    QLineEdit* RecordRateEdit() const { return m_panel->RecordRateEdit(); }
    QRadioButton* RecordRadio(int mode) const { return m_panel->RecordRadio(mode); }
    QLineEdit* PreEdit() const { return m_panel->PreEdit(); }
    QLineEdit* PostEdit() const { return m_panel->PostEdit(); }
    QLineEdit* SensitivityEdit() const { return m_panel->SensitivityEdit(); }
    QCheckBox* ScheduleCheck() const { return m_panel->ScheduleCheck(); }
    QTreeWidget* ScheduleList() const { return m_panel->ScheduleList(); }
    QPushButton* ScheduleButton(int i) const { return m_panel->ScheduleButton(i); }  // add, edit, delete
    QCheckBox* EventCheck() const { return m_panel->EventCheck(); }
    QCheckBox* FlipCheck() const { return m_flipCheck; }

private:
    QWidget* ControlOf(CameraDlgField field) const;

    const std::vector<CCgi>& m_models;

    QLineEdit* m_name = nullptr;
    CIpAddressEdit* m_address = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_displayRate = nullptr;
    QComboBox* m_model = nullptr;
    QComboBox* m_screen = nullptr;
    QCheckBox* m_flipCheck = nullptr;
    CRecordingPanel* m_panel = nullptr;
};
