#pragma once
// The network camera page ("ネットワーク") of the left control bar: the list of the
// registered network cameras, the commands to add, edit, delete, connect and
// disconnect them and the camera-control buttons of the selected camera. What it does
// is the core's (CCameraCtlBarCore); this window shows it and takes the operator's
// input. It opens the application log as it is made and closes it with the stop mark
// when it goes.

#include "app/widgets/MainWindowLinks.h"
#include "video/bars/CameraCtlBarView.h"
#include "video/bars/widgets/PMsgDlg.h"

#include <QBasicTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

class CCameraCtlBarCore;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class CCameraCtlBar : public QWidget, public ICameraCtlBarView {
    Q_OBJECT
public:
    // Control ids of the buttons.
    enum : int {
        kAdd = 1006, kEdit = 1007, kDelete = 1008, kConnect = 1009, kDisconnect = 1010,
        kUp = 1020, kDown = 1021, kLeft = 1022, kRight = 1023, kZoomIn = 1024, kZoomOut = 1025, kHome = 1026,
    };

    explicit CCameraCtlBar(QWidget* parent = nullptr, MainWindowLinks links = {});
    ~CCameraCtlBar() override;

    // Starts the polling window (owned by the bar) where the initialisation starts the
    // polling service; the left bar, which makes the bar, hands it in.
    using PollingStart = std::function<void(CCameraCtlBarCore& core, QObject& owner)>;
    void OnInitDialog(const PollingStart& startPolling);

    // Presses a button as a click would; a disabled button does nothing.
    void PressButton(int id);
    // Runs the command of a button's control id, whether the button is enabled or not
    // (the keyboard shortcuts send the camera-control commands this way).
    void OnCommand(int id);
    QPushButton* Button(int id) const;
    QTreeWidget* List() const { return m_list; }
    CPMsgDlg* WaitDialog() const { return m_waitDlg; }

    // The one-second timer's tick.
    void OnTimer();
    // A click on a live screen of the camera grid.
    void OnScreenClicked(int screen);

    // ICameraCtlBarView
    void ShowMessage(const std::string& text, NoticeIcon icon) override;
    bool AskOkCancel(const std::string& text) override;
    bool RunCameraDlg(CameraDlgData& fields) override;
    int SelectedRow() const override;
    void SelectRow(int row) override;
    void RowInserted(int row) override;
    void RowRemoved(int row) override;
    void RowChanged(int row) override;
    void RowsReset() override;
    void SetControlButtonsEnabled(bool enabled) override;
    bool ControlButtonsEnabled() const override { return m_controlEnabled; }
    void SetCommandsEnabled(bool enabled) override;
    void ScheduleStep(int ms) override;
    void ShowWaitDialog(const std::string& text) override;
    void CloseWaitDialog() override;
    bool HasMainWindow() const override;
    void ShowCameraView() override;
    void SetSelectedLiveScreen(int screen) override;
    void ClickScreen(int screen) override;
    void StartSntpServer() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    MainWindowLinks m_links;

    QPushButton* AddButton(int id, const char* text);
    void FillRow(int row);
    void ApplyButtonStates();

    QGroupBox* m_frame = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_zoomLabel = nullptr;
    std::map<int, QPushButton*> m_buttons;
    QBasicTimer m_timer;
    QTimer m_stepTimer;
    QPointer<CPMsgDlg> m_waitDlg;
    bool m_controlEnabled = false;
    bool m_commandsEnabled = true;
};

extern QPointer<CCameraCtlBar> theCameraCtlBar;
