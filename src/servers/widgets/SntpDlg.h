#pragma once
// The SNTP settings dialog ("SNTP Client"): whether the station sets its clock from a
// time server, the server, and the days between runs. Its test asks the typed server on
// a worker, so the window stays usable; the results come as message boxes. Only 設定
// stores what was typed.

#include "servers/SntpClient.h"
#include "servers/SntpDlgCheck.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CSntpDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSntpDlg(QWidget* parent = nullptr, SntpClientOptions testOptions = SntpClientOptions::Defaults());
    ~CSntpDlg() override;  // ends a test in progress

    int exec() override;  // OnInitDialog first

    bool OnInitDialog();
    void OnSyncCheck();
    // 0 stored, 1 refused (its message shown, nothing stored).
    int SaveSettings();
    void OnOK();
    void OnTest();

    QCheckBox* SyncCheck() const { return m_sync; }
    QLineEdit* ServerEdit() const { return m_server; }
    QLineEdit* IntervalEdit() const { return m_interval; }
    QPushButton* TestButton() const { return m_test; }
    bool TestRunning() const { return m_client.InProgress(); }

signals:
    void testFinished(int result);

private:
    // The fields checked into a copy of the settings: false when refused (its message shown).
    bool CheckFields(SettingsBlock& edited);
    void OnTestDone(int result);

    QCheckBox* m_sync = nullptr;      // 1039
    QLineEdit* m_server = nullptr;    // 1063
    QLineEdit* m_interval = nullptr;  // 1064
    QPushButton* m_test = nullptr;    // 3
    CSntpClient m_client;
};

// Sets the main frame's SNTP entries (the server switch and this dialog); Remove clears them.
void InstallSntpFrameTargets();
void RemoveSntpFrameTargets();
