#pragma once
// The system monitor's one-second timer on the user-interface thread, and the main
// window's entries for the monitor: made by the frame as its child (so it starts and
// stops with the frame), the CPU and disk figures for the title.

#include <QObject>
#include <QTimer>

class CMyInfoWnd : public QObject {
    Q_OBJECT
public:
    // Starts theMyInfo and its timer.
    explicit CMyInfoWnd(QObject* parent);
    // Stops the timer and theMyInfo.
    ~CMyInfoWnd() override;

    // Sets the g_FrameTargets entries of the monitor. KAVORN_TEST_RETENTION_SECONDS, when
    // set, shortens the time between retention passes (whole-program tests only).
    static void InstallTargets();
    static void RemoveTargets();

private:
    QTimer m_timer;
};
