#pragma once
// The watchdog's hidden window: the tray icon "Kavorn Master - 1.00" with its one
// menu item "Kavornを終了する" (right button only), the check timer, and the log and
// message boxes the core reports to (one box at a time, never from a worker). Without
// a tray it runs all the same, and SIGTERM ends it as the menu item does.
//
// For tests, the environment variable KAVORN_TEST_WATCHDOG_TICK_MS (10 to 1000)
// shortens the check timer's tick; KAVORN_TEST_ALIVE_PORT gives the datagram port.

#include "app/LogFile.h"
#include "watchdog/StationProcess.h"
#include "watchdog/Udp.h"
#include "watchdog/WatchdogCore.h"

#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QSocketNotifier;
class QSystemTrayIcon;

class DummyDlg : public QObject, private IWatchdogReports {
    Q_OBJECT
public:
    static constexpr int ID_EXIT_MAIN_PROGRAM = 32772;

    DummyDlg();
    ~DummyDlg() override;

    // Starts everything (the core's Begin, the timers, the tray icon).
    void OnInitDialog();
    // The menu item: ends the main program and then this program.
    void OnExitMainProgram();

    QMenu* Menu() { return &m_menu; }
    bool HasTrayIcon() const { return m_tray != nullptr; }

signals:
    void finished();

private:
    int StartLog() override;
    void Log(const std::string& text) override;
    void Box(const std::string& text) override;

    void OnTimer();
    void OnStep();
    void FollowCore();

    CLogFile m_log{CLogFile::Kind::Master};
    StationProcess m_station;
    CUdp m_listener;
    CWatchdogCore m_core;
    QMenu m_menu;
    QSystemTrayIcon* m_tray = nullptr;
    QTimer m_timer;
    QTimer m_stepTimer;
    QPointer<QMessageBox> m_box;
    std::unique_ptr<QSocketNotifier> m_termination;
};
