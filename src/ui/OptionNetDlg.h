#pragma once
// Page 0 of the option dialog: the defaults that a newly added network camera takes
// (display and record rates, record mode, the motion seconds and sensitivity).

#include "ui/OptionPage.h"

class QLineEdit;
class QRadioButton;

class COptionNetDlg : public COptionPage {
    Q_OBJECT
public:
    explicit COptionNetDlg(QWidget* parent = nullptr);

    void OnInitDialog() override;
    std::optional<OptionRefusal> SaveSettings() override;
    QWidget* ControlOf(OptionField field) const override;

    QLineEdit* FrameRateEdit() const { return m_frameRate; }
    QLineEdit* RecordRateEdit() const { return m_recordRate; }
    QLineEdit* PreEdit() const { return m_pre; }
    QLineEdit* PostEdit() const { return m_post; }
    QLineEdit* SensitivityEdit() const { return m_sensitivity; }
    QRadioButton* RecordRadio(int mode) const { return mode >= 0 && mode < 3 ? m_radios[mode] : nullptr; }

private:
    void OnRecordRadio();

    QLineEdit* m_frameRate = nullptr;
    QRadioButton* m_radios[3] = {};
    QLineEdit* m_recordRate = nullptr;
    QLineEdit* m_pre = nullptr;
    QLineEdit* m_post = nullptr;
    QLineEdit* m_sensitivity = nullptr;
};
