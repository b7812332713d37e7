#pragma once
// What the two camera-default pages of the option dialog share: the display frame
// rate and the recording group (record-mode radios, record rate, motion seconds and
// sensitivity) with its enabling rule: the record rate while the mode records, the
// motion fields in motion mode only.

#include "app/widgets/OptionPage.h"

#include <vector>

class QGridLayout;
class QLineEdit;
class QRadioButton;

class COptionCameraPage : public COptionPage {
public:
    explicit COptionCameraPage(QWidget* parent = nullptr);

    QLineEdit* FrameRateEdit() const { return m_frameRate; }
    QLineEdit* RecordRateEdit() const { return m_recordRate; }
    QLineEdit* PreEdit() const { return m_pre; }
    QLineEdit* PostEdit() const { return m_post; }
    QLineEdit* SensitivityEdit() const { return m_sensitivity; }
    QRadioButton* RecordRadio(int mode) const { return mode >= 0 && mode < 3 ? m_radios[mode] : nullptr; }

protected:
    // Shows the values; a mode outside 0..2 checks no radio.
    void ShowValues(int frameRate, int mode, int recordRate, int preSeconds, int postSeconds, int sensitivity);
    // What the shared controls hold.
    void ReadValues(OptionCameraInput& in) const;
    // The shared control of a field: first the frame rate, then the record rate, the
    // motion seconds before and after and the sensitivity.
    QWidget* SharedControlOf(OptionField first, OptionField field) const;
    // Adds a row of the recording group below the motion fields, enabled while the mode records.
    void AddRecordingRow(QWidget* label, QWidget* control, QWidget* unit);
    void OnRecordRadio();

private:
    int Mode() const;

    QLineEdit* m_frameRate = nullptr;
    QRadioButton* m_radios[3] = {};
    QLineEdit* m_recordRate = nullptr;
    QLineEdit* m_pre = nullptr;
    QLineEdit* m_post = nullptr;
    QLineEdit* m_sensitivity = nullptr;
    QGridLayout* m_grid = nullptr;
    int m_nextRow = 0;
    std::vector<QWidget*> m_recordingControls;  // enabled in modes 1 and 2
};
