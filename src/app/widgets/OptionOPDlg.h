#pragma once
// Page 3 of the option dialog: the title figures, automatic connection, the marks on
// the screens, scrolling over the screens in use and how long logs are kept.

#include "app/widgets/OptionPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class COptionOPDlg : public COptionPage {
    Q_OBJECT
public:
    explicit COptionOPDlg(QWidget* parent = nullptr);

    void OnInitDialog() override;
    std::optional<OptionRefusal> SaveSettings() override;
    QWidget* ControlOf(OptionField field) const override;

    QCheckBox* CpuCheck() const { return m_cpu; }
    QCheckBox* HddCheck() const { return m_hdd; }
    QCheckBox* AutoConnectCheck() const { return m_autoConnect; }
    QCheckBox* MarksCheck() const { return m_marks; }
    QCheckBox* ScrollCheck() const { return m_scroll; }
    QLineEdit* ScrollIntervalEdit() const { return m_interval; }
    QComboBox* LogMonthsBox() const { return m_months; }

private:
    void OnCheckScroll();

    QCheckBox* m_cpu = nullptr;
    QCheckBox* m_hdd = nullptr;
    QCheckBox* m_autoConnect = nullptr;
    QCheckBox* m_marks = nullptr;
    QCheckBox* m_scroll = nullptr;
    QLineEdit* m_interval = nullptr;
    QComboBox* m_months = nullptr;
};
