#pragma once
// Page 1 of the option dialog: the defaults of analog and USB cameras (display and
// record rates, record mode, motion seconds and sensitivity) and, for all analog
// recordings and mail pictures, the date strip and the picture quality.

#include "app/widgets/OptionCameraPage.h"

class QCheckBox;

class COptionAnaDlg : public COptionCameraPage {
public:
    explicit COptionAnaDlg(QWidget* parent = nullptr);

    void OnInitDialog() override;
    std::optional<OptionRefusal> SaveSettings() override;
    QWidget* ControlOf(OptionField field) const override;

    QLineEdit* QualityEdit() const { return m_quality; }
    QCheckBox* DateCheck() const { return m_date; }

private:
    QCheckBox* m_date = nullptr;
    QLineEdit* m_quality = nullptr;
};
