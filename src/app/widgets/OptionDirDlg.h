#pragma once
// Page 2 of the option dialog: the three home and three mirror recording folders,
// each with a browse button, and the retention limits.

#include "app/widgets/OptionPage.h"

class QLineEdit;
class QPushButton;

class COptionDirDlg : public COptionPage {
    Q_OBJECT
public:
    explicit COptionDirDlg(QWidget* parent = nullptr);

    void OnInitDialog() override;
    std::optional<OptionRefusal> SaveSettings() override;
    QWidget* ControlOf(OptionField field) const override;
    // Folder selection for the edit of a browse button; the chosen folder goes into it.
    void OnBrowseFolder(QLineEdit* edit);

    QLineEdit* HomeEdit(int i) const { return i >= 0 && i < 3 ? m_homes[i] : nullptr; }
    QLineEdit* MirrorEdit(int i) const { return i >= 0 && i < 3 ? m_mirrors[i] : nullptr; }
    QPushButton* HomeBrowse(int i) const { return i >= 0 && i < 3 ? m_homeBrowse[i] : nullptr; }
    QPushButton* MirrorBrowse(int i) const { return i >= 0 && i < 3 ? m_mirrorBrowse[i] : nullptr; }
    QLineEdit* DiskLimitEdit() const { return m_diskLimit; }
    QLineEdit* DayLimitEdit() const { return m_dayLimit; }

private:
    QLineEdit* m_homes[3] = {};
    QLineEdit* m_mirrors[3] = {};
    QPushButton* m_homeBrowse[3] = {};
    QPushButton* m_mirrorBrowse[3] = {};
    QLineEdit* m_diskLimit = nullptr;
    QLineEdit* m_dayLimit = nullptr;
};
