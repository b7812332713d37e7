#pragma once
// The polling service's window side: the timer that gives thePoling its one-second
// tick and the main frame's polling dialog command. The network camera bar starts it
// as it is made; it lives as long as the bar.
//
// For tests, the environment variable KAVORN_TEST_POLING_TICK_MS (10 to 1000)
// shortens the tick.

#include <QObject>
#include <QTimer>

class CCameraCtlBarCore;

class CPolingWnd : public QObject {
    Q_OBJECT
public:
    // Hands the bar and the retry and time-out settings to thePoling, starts it and
    // its timer, and enables the polling dialog command.
    CPolingWnd(CCameraCtlBarCore* bar, QObject* parent);
    ~CPolingWnd() override;

    int TickMs() const { return m_timer.interval(); }

private:
    QTimer m_timer;
};
