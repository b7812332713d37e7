/*
 * Ties theMyInfo to the Qt main window: the object starts the monitor and calls its OnTimer every
 * 1000 ms, and stops both when it is destroyed. The static functions install or clear the frame's
 * hooks for creating it and for reading CPU load and disk use.
 */
#include "video/monitor/widgets/MyInfoWnd.h"

#include "app/widgets/FrameTargets.h"
#include "video/monitor/MyInfo.h"

#include <cstdlib>

namespace {

int RetentionTicksFromEnvironment() {
    const char* text = std::getenv("KAVORN_TEST_RETENTION_SECONDS");
    // atoi gives 0 for text that is not a number, and 0 or less falls back to kRetentionTicks; one
    // tick is one second, so seconds equal ticks.
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : CMyInfo::kRetentionTicks;
}

}  // namespace

CMyInfoWnd::CMyInfoWnd(QObject* parent) : QObject(parent) {
    theMyInfo->Start();
    connect(&m_timer, &QTimer::timeout, this, [] { theMyInfo->OnTimer(); });
    m_timer.start(1000);
}

CMyInfoWnd::~CMyInfoWnd() {
    m_timer.stop();
    theMyInfo->Stop();
}

void CMyInfoWnd::InstallTargets() {
    // Without theMyInfo no hooks are set, and the frame gets no monitor.
    if (!theMyInfo.Exists()) return;
    theMyInfo->SetRetentionTicks(RetentionTicksFromEnvironment());
    g_FrameTargets.createMonitor = [](QObject* parent) -> QObject* { return new CMyInfoWnd(parent); };
    g_FrameTargets.cpuLoad = [] { return theMyInfo->CpuLoad(); };
    g_FrameTargets.diskUse = [] { return theMyInfo->DiskUse(); };
}

void CMyInfoWnd::RemoveTargets() {
    g_FrameTargets.createMonitor = nullptr;
    g_FrameTargets.cpuLoad = nullptr;
    g_FrameTargets.diskUse = nullptr;
}
