/*
 * Drives the watchdog as a state machine over Phase. OnTimer counts ticks only while Idle and
 * begins a check at kCheckTicks; Step moves any other phase on when its condition holds or
 * m_deadline passes. In a check, the listener is restarted if needed. Verdict then keeps a station
 * that was heard from, or stops the target with SIGTERM, escalates to SIGKILL after kStopGrace,
 * pauses kRestartPause and starts a new copy, waiting up to kStartWait for it to take the lock.
 * Exit reuses the stop path and ends in Done.
 */
#include "watchdog/WatchdogCore.h"

#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <csignal>

CWatchdogCore::CWatchdogCore(IStation& station, IAliveListener& listener, IWatchdogReports& reports)
    : m_station(station), m_listener(listener), m_reports(reports) {}

void CWatchdogCore::Enter(Phase phase, Time now, Ms wait) {
    m_phase = phase;
    m_deadline = now + wait;
}

void CWatchdogCore::Begin(Time now) {
    m_ticks = 0;
    m_listener.ResetCount();
    // A log that cannot be opened is told in a box, but the start goes on.
    if (m_reports.StartLog() != 0) m_reports.Box(Mb("MasterLog File Open Error。"));
    m_listener.Start();
    StartMainProgram(now);
}

void CWatchdogCore::OnTimer(Time now) {
    // Earlier copies are reaped on every tick, even during a phase, so none waits unreaped for the
    // check to finish.
    m_station.ReapEnded();
    if (m_phase != Phase::Idle) return;
    ReportListenerFailure();
    // Example: with kCheckTicks 60 and a 1000 ms tick, a check begins on the 60th Idle tick, about
    // a minute after the last check ended.
    if (++m_ticks < kCheckTicks) return;
    BeginCheck(now);
}

void CWatchdogCore::BeginCheck(Time now) {
    m_inCheck = true;
    if (!m_listener.Listening()) {
        // Datagrams that the new listener hears in the pause count for this check.
        m_listener.Start();
        Enter(Phase::ListenerPause, now, kListenerPause);
        return;
    }
    Verdict(now);
}

void CWatchdogCore::Verdict(Time now) {
    ReportListenerFailure();
    if (m_listener.Count() > 0 || !m_listener.Listening()) {
        // Heard from it, or could not listen: a station that may be healthy stays.
        EndCheck();
        return;
    }
    m_ticks = 0;
    if (m_station.TakeTarget()) {
        StopTarget(now);
        return;
    }
    // Gone without being stopped (it crashed, or was closed): the log tells it apart
    // from a restart of a silent one.
    if (m_stationUp) m_reports.Log(Mb("Kavornが終了していたため、再起動を実施"));
    m_stationUp = false;
    StartMainProgram(now);
}

void CWatchdogCore::StopTarget(Time now) {
    m_station.SignalTarget(SIGTERM);
    m_reports.Log(Mb("Kavorn終了メッセージ送信"));
    Enter(Phase::Stopping, now, kStopGrace);
}

void CWatchdogCore::AfterStop(Time now) {
    m_station.DropTarget();
    // Whatever ended the target, the station no longer counts as up, so a later missing copy is
    // not logged as having ended by itself.
    m_stationUp = false;
    if (m_exiting) {
        m_listener.Stop();
        m_phase = Phase::Done;
        return;
    }
    Enter(Phase::RestartPause, now, kRestartPause);
}

void CWatchdogCore::StartMainProgram(Time now) {
    // A failed start ends the check at once; the next check, kCheckTicks ticks later, finds no
    // target and tries again.
    if (!m_station.Start()) {
        ReportStartFailure();
        EndCheck();
        return;
    }
    Enter(Phase::Starting, now, kStartWait);
}

void CWatchdogCore::EndCheck() {
    m_phase = Phase::Idle;
    // Outside a check (the first start from Begin), the tick and datagram counts stay as Begin set
    // them.
    if (!m_inCheck) return;
    m_inCheck = false;
    m_ticks = 0;
    m_listener.ResetCount();
}

void CWatchdogCore::Step(Time now) {
    switch (m_phase) {
        case Phase::ListenerPause:
            if (now >= m_deadline) Verdict(now);
            break;
        case Phase::Stopping:
            // The end is checked before the deadline, so a copy that ends within kStopGrace gets
            // no SIGKILL.
            if (m_station.TargetEnded()) {
                AfterStop(now);
            } else if (now >= m_deadline) {
                m_station.SignalTarget(SIGKILL);
                m_reports.Log(Mb("Kavornが終了メッセージで終了しないため強制終了"));
                Enter(Phase::Killing, now, kKillWait);
            }
            break;
        case Phase::Killing:
            // After kKillWait the stop counts as done even if the target has not ended.
            if (m_station.TargetEnded() || now >= m_deadline) AfterStop(now);
            break;
        case Phase::RestartPause:
            if (now >= m_deadline) {
                m_reports.Log(Mb("Kavornからの通知停止により、再起動を実施"));
                StartMainProgram(now);
            }
            break;
        case Phase::Starting:
            // Ready means that the new child holds the station's lock.
            if (m_station.ChildReady()) {
                m_reports.Log(Mb("Kavorn.exeを起動しました"));
                m_stationUp = true;
                EndCheck();
            } else if (!m_station.ChildRunning()) {
                // Ended at once: another copy holds the station's lock (it is watched
                // through that lock), or it failed to come up.
                m_stationUp = m_station.OtherRunning();
                if (!m_stationUp) ReportStartFailure();
                EndCheck();
            } else if (now >= m_deadline) {
                ReportStartFailure();  // left running; the next check watches it
                m_stationUp = true;
                EndCheck();
            }
            break;
        case Phase::Idle:
        case Phase::Done:
            break;
    }
}

void CWatchdogCore::Exit(Time now) {
    // A second exit request is ignored.
    if (m_exiting) return;
    m_exiting = true;
    m_inCheck = false;
    if (m_phase == Phase::Stopping || m_phase == Phase::Killing) return;  // that stop ends the program
    if (m_station.TakeTarget()) {
        StopTarget(now);
        return;
    }
    m_listener.Stop();
    m_phase = Phase::Done;
}

void CWatchdogCore::ReportListenerFailure() {
    const IAliveListener::Failure failure = m_listener.TakeFailure();
    if (failure == IAliveListener::Failure::None) {
        // Without a running listener, the remembered failure stays, so repeated failed restarts of
        // the same kind are told only once.
        if (m_listener.Listening()) m_reportedFailure = failure;  // a later failure is told again
        return;
    }
    if (failure == m_reportedFailure) return;
    m_reportedFailure = failure;
    std::string text;
    switch (failure) {
        case IAliveListener::Failure::Socket: text = "Create socket error"; break;
        case IAliveListener::Failure::Bind:
            text = Mb(StrFormat("Bind Error。\nUDP 待ち受けポート番号(%d)がすでに使用されています。", m_listener.Port()).c_str());
            break;
        default: text = Mb("UDP受信エラーが発生しました。"); break;
    }
    std::string line = text;
    // The log takes one line, so the newline in the Bind text becomes a space, while the box keeps
    // it.
    for (char& c : line)
        if (c == '\n') c = ' ';
    m_reports.Log(line);
    m_reports.Box(text);
}

void CWatchdogCore::ReportStartFailure() {
    const std::string text = Mb("Kavorn.exe の起動に失敗しました。");
    m_reports.Log(text);
    m_reports.Box(text);
}
