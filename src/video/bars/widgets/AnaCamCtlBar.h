#pragma once
// The analog and USB camera page ("アナログ&USB") of the left control bar: the list of the
// registered analog cameras and the commands to detect, edit, delete, connect and
// disconnect them. What it does is the core's (CAnaCamCtlBarCore); this window shows
// it, takes the operator's input and runs the timers: its one-second timer, the steps
// of the automatic connection and the frame timers of the capture readers.

#include "app/widgets/MainWindowLinks.h"
#include "video/bars/AnaCamCtlBarView.h"
#include "video/bars/widgets/PMsgDlg.h"

#include <QBasicTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <map>
#include <memory>

class QGroupBox;
class QPushButton;
class QTreeWidget;

class CAnaCamCtlBar : public QWidget, public IAnaCamCtlBarView {
    Q_OBJECT
public:
    // Control ids of the buttons.
    enum : int { kConnect = 1028, kDisconnect = 1029, kEdit = 1030, kDetect = 1031, kDelete = 1032 };

    explicit CAnaCamCtlBar(QWidget* parent = nullptr, MainWindowLinks links = {});
    // The destroy step: every capture reader stops.
    ~CAnaCamCtlBar() override;

    void OnInitDialog();

    // Presses a button as a click would; a disabled button does nothing.
    void PressButton(int id);
    QPushButton* Button(int id) const;
    QTreeWidget* List() const { return m_list; }
    CPMsgDlg* WaitDialog() const { return m_waitDlg; }
    // The one-second timer's tick.
    void OnTimer();
    // Whether the frame timer of slot's reader runs, and its period.
    int ReaderTimerPeriod(int slot) const;

    // IAnaCamCtlBarView
    void ShowMessage(const std::string& text, NoticeIcon icon) override;
    bool AskOkCancel(const std::string& text) override;
    bool RunAnalogDlg(AnalogDlgData& fields) override;
    int SelectedRow() const override;
    void SelectRow(int row) override;
    void RowInserted(int row) override;
    void RowRemoved(int row) override;
    void RowChanged(int row) override;
    void RowsReset() override;
    void SetCommandsEnabled(bool enabled) override;
    void ScheduleStep(int ms) override;
    void ShowWaitDialog(const std::string& text) override;
    void CloseWaitDialog() override;
    bool HasMainWindow() const override;
    void ShowCameraView() override;
    void SetSelectedLiveScreen(int screen) override;
    void ClickScreen(int screen) override;
    void SetReaderTimer(int slot, int periodMs) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    MainWindowLinks m_links;

    QPushButton* AddButton(int id, const char* text);
    void FillRow(int row);

    QGroupBox* m_frame = nullptr;
    QTreeWidget* m_list = nullptr;
    std::map<int, QPushButton*> m_buttons;
    QBasicTimer m_timer;
    QTimer m_stepTimer;
    std::array<std::unique_ptr<QTimer>, 64> m_readerTimers;
    QPointer<CPMsgDlg> m_waitDlg;
};

extern QPointer<CAnaCamCtlBar> theAnaCamCtlBar;
