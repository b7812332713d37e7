#pragma once
// The polling settings dialog ("Poling"): the network camera status check on or off,
// its interval, retry count and time-out. Its OK stores what passes and saves the
// settings file (station/PolingDlgCheck.h).

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CPolingDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPolingDlg(QWidget* parent = nullptr);

    // Fills the controls from the settings; exec() runs it first.
    void OnInitDialog();
    // The checks of OK; the dialog closes only when they all pass.
    void OnOK();

    int exec() override;

    QCheckBox* PolingCheck() const { return m_poling; }
    QLineEdit* IntervalEdit() const { return m_interval; }
    QLineEdit* RetryEdit() const { return m_retry; }
    QLineEdit* TimeoutEdit() const { return m_timeout; }

private:
    void EnableEdits(bool enabled);

    QCheckBox* m_poling = nullptr;
    QLineEdit* m_interval = nullptr;
    QLineEdit* m_retry = nullptr;
    QLineEdit* m_timeout = nullptr;
};
