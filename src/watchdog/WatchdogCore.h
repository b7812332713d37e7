#pragma once
// What the watchdog program does, without its tray icon: it starts the main program,
// counts its alive datagrams and, at every 60th tick of its check timer, restarts a
// main program that sent none in that window; the operator's exit command ends both.
//
// Nothing here blocks: the check's waits (the 5 s pause after restarting the listener,
// the 5 s the main program gets to end after SIGTERM, the 3 s pause before the new
// start, the 10 s for the new one to come up) are phases that Step() advances. Ticks
// that come during a phase are not counted, as the blocking waits delayed them.
// Everything runs on the one thread that calls it.

#include "watchdog/StationProcess.h"
#include "watchdog/Udp.h"

#include <chrono>
#include <string>

// Where the watchdog reports: its log and at most one message box at a time.
class IWatchdogReports {
public:
    virtual ~IWatchdogReports() = default;
    // Makes the log folder and writes the start line; 0, or 1 when the log cannot be opened.
    virtual int StartLog() = 0;
    virtual void Log(const std::string& text) = 0;  // CP932
    virtual void Box(const std::string& text) = 0;  // CP932; dropped while a box is open
};

class CWatchdogCore {
public:
    using Time = std::chrono::steady_clock::time_point;
    using Ms = std::chrono::milliseconds;

    static constexpr int kCheckTicks = 60;
    static constexpr Ms kListenerPause{5000};
    static constexpr Ms kStopGrace{5000};
    static constexpr Ms kKillWait{5000};
    static constexpr Ms kRestartPause{3000};
    static constexpr Ms kStartWait{10000};

    enum class Phase { Idle, ListenerPause, Stopping, Killing, RestartPause, Starting, Done };

    CWatchdogCore(IStation& station, IAliveListener& listener, IWatchdogReports& reports);

    // The hidden dialog's initialisation: log, listener, the first start.
    void Begin(Time now);
    // One tick of the check timer.
    void OnTimer(Time now);
    // Advances the current phase; call often while Busy().
    void Step(Time now);
    // The exit command (tray menu, SIGTERM): stops the main program, then the listener.
    void Exit(Time now);

    bool Busy() const { return m_phase != Phase::Idle && m_phase != Phase::Done; }
    bool Done() const { return m_phase == Phase::Done; }
    Phase CurrentPhase() const { return m_phase; }
    int Ticks() const { return m_ticks; }

private:
    void BeginCheck(Time now);
    void Verdict(Time now);
    void StartMainProgram(Time now);
    void StopTarget(Time now);
    void AfterStop(Time now);
    void EndCheck();
    void ReportListenerFailure();
    void ReportStartFailure();
    void Enter(Phase phase, Time now, Ms wait);

    IStation& m_station;
    IAliveListener& m_listener;
    IWatchdogReports& m_reports;
    Phase m_phase = Phase::Idle;
    Time m_deadline{};
    int m_ticks = 0;
    bool m_inCheck = false;
    bool m_stationUp = false;  // a station was running since the last start or stop
    bool m_exiting = false;
    IAliveListener::Failure m_reportedFailure = IAliveListener::Failure::None;
};
