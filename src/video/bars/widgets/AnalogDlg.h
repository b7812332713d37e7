#pragma once
// The analog camera dialog ("Anlog Camera"): one analog or USB camera's name, its
// device (shown only), screen, display rate, capture size, and the recording settings,
// directories, event-action flag and schedule that the network camera dialog has too.
// The analog camera bar sets m_data, runs the dialog and takes m_data back after OK.

#include "cameras/AnalogDlgCheck.h"
#include "video/bars/widgets/RecordingPanel.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

class CAnalogDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAnalogDlg(QWidget* parent = nullptr);

    AnalogDlgData m_data;

    // Moves the fields into the controls; exec() runs it first.
    void OnInitDialog();
    // The checks of OK; the dialog ends accepted only when every check passes.
    void OnOK();
    int exec() override;

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* DeviceEdit() const { return m_device; }
    QLineEdit* DeviceNumberEdit() const { return m_deviceNumber; }
    QLineEdit* DisplayRateEdit() const { return m_displayRate; }
    QComboBox* ScreenBox() const { return m_screen; }
    QComboBox* ResolutionBox() const { return m_resolution; }
    CRecordingPanel& Panel() const { return *m_panel; }

private:
    QWidget* ControlOf(CameraDlgField field) const;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_device = nullptr;
    QLineEdit* m_deviceNumber = nullptr;
    QLineEdit* m_displayRate = nullptr;
    QComboBox* m_screen = nullptr;
    QComboBox* m_resolution = nullptr;
    CRecordingPanel* m_panel = nullptr;
};
