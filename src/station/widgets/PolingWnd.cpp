/*
 * Ties thePoling to the camera bar. The constructor hands over the bar and the settings, starts
 * the service and a repeating timer whose timeouts call OnTimer(1), and installs the dialog
 * command; the destructor stops the timer and removes that command.
 */
#include "station/widgets/PolingWnd.h"

#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "platform/EnvOption.h"
#include "station/Poling.h"
#include "station/widgets/PolingDlg.h"

CPolingWnd::CPolingWnd(CCameraCtlBarCore* bar, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("Poling service dummy window"));
    // The retry count and time-out are copied only here, so later dialog changes reach the poll
    // only when SetCtlBar runs again.
    thePoling->SetCtlBar(bar, g_Settings.RETRY, g_Settings.TIMEOUT);
    thePoling->Start();
    connect(&m_timer, &QTimer::timeout, this, [] {
        if (thePoling.Exists()) thePoling->OnTimer(1);
    });
    // value_or gives the one-second tick when the option yields no value.
    m_timer.start(EnvOption::Int("KAVORN_TEST_POLING_TICK_MS", 10, 1000).value_or(1000));
    g_FrameTargets.polingDlg = [](QWidget* parent) {
        CPolingDlg dlg(parent);
        dlg.exec();
    };
}

CPolingWnd::~CPolingWnd() {
    m_timer.stop();
    g_FrameTargets.polingDlg = nullptr;
}
