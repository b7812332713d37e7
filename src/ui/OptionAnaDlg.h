#pragma once
// Page 1 of the option dialog: the defaults of analog and USB cameras (display and
// record rates, record mode, motion seconds and sensitivity) and, for all analog
// recordings and mail pictures, the date strip and the picture quality.

#include "ui/OptionPage.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

class COptionAnaDlg : public COptionPage {
    Q_OBJECT
public:
    explicit COptionAnaDlg(QWidget* parent = nullptr);

    void OnInitDialog() override;
    std::optional<OptionRefusal> SaveSettings() override;
    QWidget* ControlOf(OptionField field) const override;

    QLineEdit* FrameRateEdit() const { return m_frameRate; }
    QLineEdit* RecordRateEdit() const { return m_recordRate; }
    QLineEdit* PreEdit() const { return m_pre; }
    QLineEdit* PostEdit() const { return m_post; }
    QLineEdit* SensitivityEdit() const { return m_sensitivity; }
    QLineEdit* QualityEdit() const { return m_quality; }
    QCheckBox* DateCheck() const { return m_date; }
    QRadioButton* RecordRadio(int mode) const { return mode >= 0 && mode < 3 ? m_radios[mode] : nullptr; }

private:
    void OnRecordRadio();

    QLineEdit* m_frameRate = nullptr;
    QRadioButton* m_radios[3] = {};
    QLineEdit* m_recordRate = nullptr;
    QLineEdit* m_pre = nullptr;
    QLineEdit* m_post = nullptr;
    QLineEdit* m_sensitivity = nullptr;
    QCheckBox* m_date = nullptr;
    QLineEdit* m_quality = nullptr;
};
