/*
 * The one-second tick, on the user-interface thread, drives three worker threads: a status poll
 * pass, a mail pass and the alive-datagram sender, each started and joined under m_threadsMutex.
 * The poll thread works from a snapshot of the camera bar's list, counts a camera whose slot
 * showed a frame lately as answered, probes the rest over HTTP and posts each result back through
 * UserNotices, so that only the user-interface thread changes the bar's marks. Stop sets
 * m_stopped, wakes m_waker's sockets and pauses, then joins. Ticks do nothing until Start has set
 * m_running.
 */
#include "station/Poling.h"

#include "app/LogFile.h"
#include "app/ThreadLog.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "cameras/Cgi.h"
#include "cameras/NCamera.h"
#include "events/EventAction.h"
#include "platform/AliveDatagram.h"
#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "platform/UdpSocket.h"
#include "video/bars/AnaCamCtlBarCore.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/network/CamSlotTable.h"
#include "video/screens/FrameReports.h"
#include "video/slots/CameraEvents.h"

#include <chrono>

// The posted calls look this object up through Exists(), so a result that arrives after its
// destruction is dropped.
Global<CPoling> thePoling("thePoling");

namespace {

// Writes nothing while the application log does not exist, before its creation or after its
// destruction.
void Log(const std::string& text) {
    if (theLog.Exists()) theLog->Write(text);
}

// The address as the log shows it; text that is no address reads as 255.255.255.255.
std::string NodeText(const std::string& addressText) {
    IPv4Address a{255, 255, 255, 255};
    ParseIPv4(addressText.c_str(), a);
    return StrFormat("[%d.%d.%d.%d]", a[0], a[1], a[2], a[3]);
}

// The camera a line is about, after its address: "[camera=<name>]". The name is the
// operator's text from the data file; its control bytes (TAB too) become '?'.
std::string CameraText(const std::string& name) {
    std::string text = "[camera=";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass unchanged, so multibyte names stay whole; a name "A<TAB>B"
        // gives "[camera=A?B]".
        text += u < 0x20 || u == 0x7F ? '?' : c;
    }
    return text + "]";
}

// A slot that carries the camera's name and showed a frame within the interval.
bool ShownLately(const std::string& name, int interval) {
    if (!g_CamSlot.Exists()) return false;
    // Every slot is checked, because a camera can show in several of them; one recent frame in any
    // of them is enough. With an interval of 60, a slot at 59 seconds counts as answered.
    for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
        const CAMSLOT& slot = (*g_CamSlot)[i];
        if (slot.NameIs(name) && slot.secondsSinceShown.load() < interval) return true;
    }
    return false;
}

}  // namespace

// The alive port is read here once; SetAlivePort can replace it before Start.
CPoling::CPoling() : m_alivePort(AliveDatagram::Port()), m_pollLog(ThreadLog::MakeRoute("")) {}

// Joins the threads that capture this before the members they use are destroyed.
CPoling::~CPoling() { Stop(); }

void CPoling::SetCtlBar(CCameraCtlBarCore* bar, int retry, int timeout) {
    m_bar = bar;
    m_retry = retry;
    m_timeout = timeout;
}

int CPoling::Start() {
    // m_stopped is never cleared, so a service that has been stopped cannot start again.
    if (m_running.load() || m_stopped.load()) return 0;
    // The first pass starts after a full interval: with POLINGTIME 60, the 60th tick brings the
    // countdown to 0.
    m_pollCountdown = g_Settings.POLINGTIME;
    m_pollRunning = false;
    m_mailTicks = 0;
    m_mailBusy = false;
    m_hourChanges = 0;
    m_sntpTicks = 0;
    // Both hour trackers start at the current hour, so the first tick is no hour change: no
    // recording log lines and no count toward the mail reset.
    const int hour = Clock::Current().LocalNow().hour;
    m_dayHour = hour;
    m_recLogHour = hour;
    // The client is made here, so SetSntpOptions has to come before Start.
    m_sntp = std::make_unique<CSntpClient>(0, m_sntpOptions);
    m_running = true;
    std::lock_guard lock(m_threadsMutex);
    m_notifyThread = std::thread([this] { NotifyThread(); });
    return 0;
}

void CPoling::Stop() {
    // The flags are set before the wake, so a woken worker finds the stop and leaves instead of
    // starting another wait. Threads that never started are not joinable and are skipped.
    m_stopped = true;
    m_running = false;
    m_waker.Wake();
    std::lock_guard lock(m_threadsMutex);
    for (std::thread* t : {&m_notifyThread, &m_pollThread, &m_mailThread})
        if (t->joinable()) t->join();
    // Flushed after the joins, so the poll thread can write no more lines into the folded log.
    m_pollLog.log->FlushAll();
    if (m_sntp) m_sntp->Stop();
}

void CPoling::OnTimer(int id) {
    if (id != 1 || !m_running.load()) return;
    // The hour is read once per tick, so the recording log and the mail reset see the same hour.
    const int hour = Clock::Current().LocalNow().hour;
    TickPoll();
    TickViewWatchdog();
    TickRecordLog(hour);
    TickSntp();
    TickMail(hour);
}

// ---- the status poll -----------------------------------------------------------------------

void CPoling::TickPoll() {
    if (g_Settings.POLING == 1) {
        // The countdown stops at 0. While a pass still runs, the next one starts on the first tick
        // after it has ended. While polling is off, the countdown is frozen but still reported.
        if (m_pollCountdown != 0) --m_pollCountdown;
        if (m_pollCountdown <= 0 && !m_pollRunning.load()) {
            std::lock_guard lock(m_threadsMutex);
            // m_pollRunning is cleared at the thread's end, so this join waits only for its
            // return.
            if (m_pollThread.joinable()) m_pollThread.join();  // the last pass has ended
            m_pollRunning = true;
            // The retry count, time-out and interval are copied when the pass starts; changes made
            // during a pass apply to the next one.
            m_pollThread = std::thread([this, retries = m_retry, timeout = m_timeout, interval = g_Settings.POLINGTIME] {
                NodePoling(retries, timeout, interval);
            });
            m_pollCountdown = g_Settings.POLINGTIME;
        }
    }
    FrameReports::SetPollingTime(m_pollCountdown, g_Settings.POLINGTIME);
}

int CPoling::Probe(const PollTarget& target, int retries, int timeout, SocketWaker& waker) {
    // A test prober replaces everything, the address and port check included.
    if (m_prober) return m_prober(target, retries, timeout, waker);
    // An address that did not parse, or a port outside 1 to 65535, counts as no answer without any
    // connection.
    if (!target.addressValid || target.port < 1 || target.port > 65535) return 1;
    CHttp http(m_timeouts, &waker);
    return http.SendCommandRetry(target.address, static_cast<std::uint16_t>(target.port), retries, timeout, target.user,
                                 target.password, target.path);
}

void CPoling::NodePoling(int retries, int timeout, int interval) {
    const ThreadLog::Scope routed(m_pollLog);  // the probes' lines name their cameras
    // The pass works on this snapshot, so edits to the bar's list during the pass do not change
    // it; ApplyPollResult compares each result against the live list.
    const std::shared_ptr<const CCameraCtlBarCore::Snapshot> snapshot = CCameraCtlBarCore::TakeSnapshot();
    for (const CNCamera& camera : snapshot->cameras) {
        if (m_stopped.load()) break;
        PollTarget target;
        target.number = camera.number;
        target.addressText = camera.address;
        target.addressValid = ParseIPv4(camera.address.c_str(), target.address);
        target.port = camera.port;
        // A camera shown lately is not probed, and its user, password and path are not read.
        bool answered = ShownLately(camera.name, interval);
        if (!answered) {
            target.user = camera.user;
            target.password = camera.password;
            // A model index outside the model list leaves the path empty.
            if (camera.model >= 0 && camera.model < static_cast<int>(snapshot->models.size()))
                target.path = snapshot->models[static_cast<std::size_t>(camera.model)].streamPath;
            answered = Probe(target, retries, timeout, m_waker) == 0;
        }
        if (m_stopped.load()) break;  // a woken probe tells nothing about the camera
        // The values are copied because the call runs later on the user-interface thread, after
        // this loop has moved on.
        UserNotices().PostCall([number = target.number, address = target.addressText, port = target.port, answered] {
            if (thePoling.Exists()) thePoling->ApplyPollResult(number, address, port, answered);
        });
    }
    m_pollLog.log->Flush(Clock::Current().SteadyNow());  // the counts of the minutes that have ended
    // The marks of the whole pass, in one save (at a stop, the exit steps save them).
    if (!m_stopped.load())
        UserNotices().PostCall([] {
            if (thePoling.Exists()) thePoling->EndPollPass();
        });
    // Cleared on every way out, the stop's breaks included.
    m_pollRunning = false;
}

void CPoling::EndPollPass() {
    if (m_bar) m_bar->SavePollMarks();
}

void CPoling::ApplyPollResult(int number, const std::string& addressText, int port, bool answered) {
    if (!m_bar) return;
    const CNCamera* camera = m_bar->CameraByNumber(number);
    // Deleted, or given another address, while the pass ran: the next pass asks anew.
    if (!camera || camera->address != addressText || camera->port != port) return;
    const std::string name = camera->name;
    const int eventFlag = camera->eventAction;
    std::string modelName;
    if (camera->model >= 0 && camera->model < static_cast<int>(m_bar->Models().size()))
        modelName = m_bar->Models()[static_cast<std::size_t>(camera->model)].name;
    const std::string node = NodeText(addressText) + " " + CameraText(name);
    // Bit value 2 is "service down" and 1 is "link down". The local copy changes before each mark,
    // so SetPollMark gets the new state. Answered with status 3: mark 0x200 with status 1, then
    // 0x100 with status 0, two restored events. Not answered with status 1: status 3, mark 0x800.
    // Not answered while 2 is set: nothing, so a camera that stays down raises one error event.
    int status = camera->status;

    // The service's down and up lines fold as the camera's state, so that the last
    // line of a camera that goes down and up again names the state it ended in.
    auto mark = [&](int flag, const char* text, bool service, int kind) {
        m_bar->SetPollMark(number, status);
        m_bar->SetPollFlags(number, flag);
        const FoldedLog::TimePoint now = Clock::Current().SteadyNow();
        // Service lines go through WriteState, keyed per camera, so they fold as one state. The
        // link-up line goes through a plain Write.
        if (service)
            m_pollLog.log->WriteState(StrFormat("NodePoling: service of camera %d", number), text + node, now);
        else
            m_pollLog.log->Write(text + node, now);
        CameraEvents::Execute(kind, eventFlag, 0, name, addressText, modelName, nullptr, 0);
    };
    if (answered) {
        if (status & 2) {
            status &= ~2;
            mark(0x200, "NodePoling: Serviceup ", true, kEventConnectionRestored);
        }
        if (status & 1) {
            status &= ~1;
            mark(0x100, "NodePoling: Linkup ", false, kEventConnectionRestored);
        }
    } else if (!(status & 2)) {
        status |= 2;
        mark(0x800, "NodePoling: Servicedown ", true, kEventConnectionError);
    }
}

// ---- view watchdog, recording log, SNTP schedule -------------------------------------------

void CPoling::TickViewWatchdog() {
    if (!g_CamSlot.Exists()) return;
    // WDOGTIME is in minutes: 5 gives a limit of 300 seconds.
    const long long limit = static_cast<long long>(g_Settings.WDOGTIME) * 60;
    bool over = false;
    for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
        CAMSLOT& slot = (*g_CamSlot)[i];
        // Every slot counts up, not only the watched ones; this counter is what ShownLately reads.
        slot.secondsSinceShown.fetch_add(1);
        if (slot.State() != kSlotConnected || slot.analog.load() != 0) continue;
        // fetch_add returns the old value, so the new one is compared: with a limit of 300, an old
        // 300 becomes 301 and is over.
        if (slot.secondsSinceRecorded.fetch_add(1) + 1 <= limit) continue;
        // Logs once when the flag turns on, naming the first slot found over; the flag stays on
        // while any slot is over.
        if (!over && g_Settings.g_bViewWatchdog1.load() == 0) {
            g_Settings.g_bViewWatchdog1 = 1;
            Log(StrFormat("Poling: DevView watchdog time over is detect [view=%d]", i));
        }
        over = true;
    }
    if (!over && g_Settings.g_bViewWatchdog1.load() == 1) {
        g_Settings.g_bViewWatchdog1 = 0;
        Log("Poling: DevView watchdog time up");
    }
}

void CPoling::TickRecordLog(int hour) {
    if (hour == m_recLogHour) return;
    // Updated even when RECLOG is off, so switching RECLOG on writes nothing until the next hour
    // change.
    m_recLogHour = hour;
    if (g_Settings.RECLOG != 1) return;
    const std::shared_ptr<const CCameraCtlBarCore::Snapshot> snapshot = CCameraCtlBarCore::TakeSnapshot();
    bool first = true;
    // Each counter is exchanged with 0, so each line counts frames since the last hour change. The
    // second argument is false only for the hour's first line, network and analog rows together.
    for (std::size_t i = 0; i < snapshot->cameras.size(); ++i) {
        int frames = 0;
        // A camera without a counter logs 0.
        if (i < snapshot->recordCounters.size() && snapshot->recordCounters[i])
            frames = snapshot->recordCounters[i]->exchange(0);
        WriteRecLog(snapshot->cameras[i].name + " : " + StrFormat("%d", frames), !first);
        first = false;
    }
    if (!theAnaCamCtlBarCore.Exists()) return;
    const CAnaCamCtlBarCore& analog = *theAnaCamCtlBarCore;
    for (int row = 0; row < analog.RowCount(); ++row) {
        const std::shared_ptr<std::atomic<int>> counter = analog.RecordCounter(row);
        const int frames = counter ? counter->exchange(0) : 0;
        WriteRecLog(analog.Cameras()[static_cast<std::size_t>(row)].name + " : " + StrFormat("%d", frames), !first);
        first = false;
    }
}

void CPoling::TickSntp() {
    if (g_Settings.SNTPC == 0) return;
    // SNTPWAIT is in days: 1 gives 86400 ticks. The first tick starts a run; with a period of 1
    // day the next run is 86400 ticks later. A period of 0 starts one on every tick. While SNTPC
    // is 0 the count does not advance.
    const long long period = static_cast<long long>(g_Settings.SNTPWAIT) * 86400;
    if (m_sntpTicks == 0 || m_sntpTicks >= period) {
        if (m_sntpStart) m_sntpStart();
        else if (m_sntp) m_sntp->StartThread();
        m_sntpTicks = 0;
    }
    ++m_sntpTicks;
}

// ---- mail ----------------------------------------------------------------------------------

void CPoling::TickMail(int hour) {
    // The count before the increment is compared, so with kMailTicks 60 the 61st tick starts the
    // pass. While a pass is busy the count keeps growing, and the next pass starts on the first
    // tick after it ends.
    const int before = m_mailTicks++;
    if (before >= kMailTicks && !m_mailBusy.load()) {
        std::lock_guard lock(m_threadsMutex);
        if (m_mailThread.joinable()) m_mailThread.join();  // the last pass has ended
        m_mailBusy = true;
        m_mailThread = std::thread([this] { MailSendThread(); });
        m_mailTicks = 0;
    }
    // Any change of hour counts, a clock set back included.
    if (hour != m_dayHour) {
        m_dayHour = hour;
        if (++m_hourChanges >= kHourChangesPerReset) {
            m_hourChanges = 0;
            g_Settings.g_EventMailCount = 0;
        }
    }
}

void CPoling::MailSendThread() {
    if (m_mailPass) m_mailPass();
    else if (theEventAction.Exists()) theEventAction->SendQueuedMail();
    // Cleared only after the pass has returned, so TickMail never starts a second one alongside
    // it.
    m_mailBusy = false;
}

// ---- the alive datagram --------------------------------------------------------------------

void CPoling::NotifyThread() {
    // The socket opens on first use; while opening fails, every send turn tries again.
    UdpSocket socket;
    // Starting at kAliveTurns sends the first datagram on the first turn; after that, 10 pauses of
    // 100 ms come between sends.
    int turn = kAliveTurns;
    while (m_running.load()) {
        if (++turn >= kAliveTurns) {
            if (socket.Valid() || socket.Open())
                socket.SendTo(AliveDatagram::kText.data(), AliveDatagram::kText.size(), AliveDatagram::kAddress,
                              m_alivePort);
            turn = 0;
        }
        // A false return ends the loop at once, without waiting to read m_running again.
        if (!m_waker.Sleep(std::chrono::milliseconds(kAliveTurnMs))) break;
    }
}
