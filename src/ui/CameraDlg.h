#pragma once
// The network camera dialog ("Network Camera"): one camera's name, address,
// credentials, port, model, screen, frame rates, recording mode with its motion
// settings, recording directories, flip, event-action flag and up to 10 weekly
// schedule entries. The caller sets m_data, runs the dialog and takes m_data back
// after it was accepted; the dialog reads no store and writes no file.

#include "cameras/CameraDlgCheck.h"
#include "cameras/Cgi.h"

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
    void OnAddSchedule();
    void OnEditSchedule();
    void OnDeleteSchedule();
    void OnBrowseHome();
    void OnBrowseMirror();

    int exec() override;

    // The schedule list's rows as they stand.
    const std::vector<ScheduleRow>& ScheduleRows() const { return m_rows; }

    // Controls, for the bar and for tests.
    QLineEdit* NameEdit() const { return m_name; }
    CIpAddressEdit* AddressEdit() const { return m_address; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* DisplayRateEdit() const { return m_displayRate; }
    QLineEdit* HomeEdit() const { return m_home; }
    QLineEdit* MirrorEdit() const { return m_mirror; }
    QComboBox* ModelBox() const { return m_model; }
    QComboBox* ScreenBox() const { return m_screen; }
    QLineEdit* RecordRateEdit() const { return m_recordRate; }
    QRadioButton* RecordRadio(int mode) const { return mode >= 0 && mode < 3 ? m_recordRadios[mode] : nullptr; }
    QLineEdit* PreEdit() const { return m_pre; }
    QLineEdit* PostEdit() const { return m_post; }
    QLineEdit* SensitivityEdit() const { return m_sensitivity; }
    QCheckBox* ScheduleCheck() const { return m_scheduleCheck; }
    QTreeWidget* ScheduleList() const { return m_list; }
    QPushButton* ScheduleButton(int i) const { return i >= 0 && i < 3 ? m_listButtons[i] : nullptr; }  // add, edit, delete
    QCheckBox* EventCheck() const { return m_eventCheck; }
    QCheckBox* FlipCheck() const { return m_flipCheck; }

private:
    void OnRecordRadio();
    void OnCheckSchedule();
    void ShowRows();
    int SelectedScheduleRow() const;
    QWidget* ControlOf(CameraDlgField field) const;
    void Browse(QLineEdit* edit);

    const std::vector<CCgi>& m_models;
    std::vector<ScheduleRow> m_rows;

    QLineEdit* m_name = nullptr;
    CIpAddressEdit* m_address = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_displayRate = nullptr;
    QLineEdit* m_home = nullptr;
    QLineEdit* m_mirror = nullptr;
    QComboBox* m_model = nullptr;
    QComboBox* m_screen = nullptr;
    QLineEdit* m_recordRate = nullptr;
    QRadioButton* m_recordRadios[3] = {};
    QLineEdit* m_pre = nullptr;
    QLineEdit* m_post = nullptr;
    QLineEdit* m_sensitivity = nullptr;
    QCheckBox* m_scheduleCheck = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_listButtons[3] = {};
    QCheckBox* m_eventCheck = nullptr;
    QCheckBox* m_flipCheck = nullptr;
};
