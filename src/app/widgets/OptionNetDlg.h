#pragma once
// Page 0 of the option dialog: the defaults that a newly added network camera takes
// (display and record rates, record mode, the motion seconds and sensitivity).

#include "app/widgets/OptionCameraPage.h"

class COptionNetDlg : public COptionCameraPage {
public:
    explicit COptionNetDlg(QWidget* parent = nullptr);

    void OnInitDialog() override;
    std::optional<OptionRefusal> SaveSettings() override;
    QWidget* ControlOf(OptionField field) const override;
};
