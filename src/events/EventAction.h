#pragma once
// The event-action executor theEventAction: the one place where the station's events
// are raised, and the owner of the mail queue and of its sending pass.
//
// Raising an event (any thread): Execute() looks the kind up in theEventActData and,
// when the event is on, hands it with copies of its particulars to the executor's own
// thread and returns at once. That thread runs the actions in their fixed order: the
// event-window row, the event-log line, the popup, the external program (started
// without a shell), the mail (queued and saved in maildata.dat) and the beep or sound.
// Events run one after another in the order raised; only a full hand-over queue drops
// one ("EventAction: CSingleLock Wait Timeout").
//
// Event kinds: 0 connection restored, 1 connection error (the status poll), 2 motion
// (the receive loop, the analog frame processing; with the picture), 3 recording
// restored, 4 recording error (the recording writers).
//
// The mail pass (SendQueuedMail, on the polling service's mail thread) shares the
// executor's lock "KavornEvAct", a process-local timed mutex, but holds it only to take
// the first mail and to remove or keep it, never while it talks to the mail server.
// A mail the server refuses for good (a 5xx to the end of its data or to every
// recipient), and one that has waited longer than kMailGiveUp, is dropped with its
// picture and a line, and the pass goes on; any other failure keeps it first for the
// next pass. Recipients refused for good are named in one line of the mail that went.
// A mail's picture is scaled (PICRESIZE, PICPER) once, when the mail is queued, so every
// try sends the same picture. The lines that a failing mail server makes the passes
// repeat (the pass's and its mail client's) are folded an hour at a time; a mail that
// goes ends the folds.

#include "events/MailData.h"
#include "events/MailSend.h"
#include "events/MailSendData.h"
#include "platform/Clock.h"
#include "platform/Global.h"
#include "platform/SocketWaker.h"
#include "platform/Spawn.h"
#include "platform/TimedMutex.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CEventData;

class CEventAction {
public:
    static constexpr std::size_t kQueueLimit = 64;               // events waiting for the thread
    static constexpr std::chrono::milliseconds kLockWait{5000};  // give up on the lock after this

    // Creates the mail queue's store (theMailSendData), loads maildata.dat into the
    // queue and starts the executor's thread.
    CEventAction();
    ~CEventAction();
    CEventAction(const CEventAction&) = delete;
    CEventAction& operator=(const CEventAction&) = delete;

    // Raises one event. kind 0..4; notify the camera's own event flag; cameraType 0
    // network, 1 analog or USB; the camera's name (%DSC), address text (%IP) and camera
    // text (%CAM); with kind 2 the picture that showed the motion: a JPEG frame from a
    // network camera, a 24-bit bitmap file image from an analog one (copied here).
    // 1 when no action will run (no setting of the kind, the event off, the queue full
    // or the executor stopped), 0 when the event was handed over.
    int Execute(int kind, int notify, int cameraType, std::string cameraName, std::string addressText,
                std::string cameraText, const std::uint8_t* picture, int pictureLength);

    // The mail-sending pass: sends the queued mails oldest first until one fails for
    // now (after dropping those refused for good or too old). 1 when
    // the lock was not had within 5 s ("EventActionMailSend: CSingleLock Wait
    // Timeout"), 0 after a pass. One pass at a time.
    int SendQueuedMail();

    // Ends the thread after the events already handed over have run, and wakes a pass
    // that waits on the mail server. Later events are not taken.
    void Stop();
    // Waits until every event handed over has run; false when timeout passed first.
    bool WaitIdle(std::chrono::milliseconds timeout);

    // A copy of the mail queue.
    std::vector<CMailData> MailQueue();
    // Ports and time-outs of the pass's mail client (the defaults are the servers').
    void SetMailOptions(const MailClientOptions& options);

private:
    struct Event {
        int kind = 0;
        int notify = 0;
        int cameraType = 0;
        std::string cameraName;
        std::string address;
        std::string cameraText;
        std::vector<std::uint8_t> picture;
        bool hasPicture = false;
        std::shared_ptr<const CEventData> setting;
    };

    void Run();
    void RunEvent(const Event& event);
    void StartProgram(const Event& event, const std::string& programLine);
    void QueueMail(const Event& event);
    // Writes the event's picture into the temp folder, scaled to scalePercent of its size
    // unless that is 0; the mail keeps it only when written.
    void WritePicture(const Event& event, int scalePercent, CMailData& mail);
    void PlaySound(const Event& event);
    bool PictureStillQueued(const std::string& picturePath) const;
    // Removes the queue's mail at index and saves the queue; its picture goes too
    // unless another queued mail still holds it. Under m_lock.
    void RemoveMail(std::size_t index, bool deletePicture);
    // Drops every mail that has waited kMailGiveUp. Under m_lock.
    void DropExpiredMails();

    std::unique_ptr<CMailSendData> m_mailStore;

    TimedMutex m_lock;                     // "KavornEvAct": the mail queue and the mail limit
    std::vector<CMailData> m_mailQueue;    // under m_lock
    std::vector<Clock::SteadyPoint> m_mailSince;  // when each queued mail began to wait; under m_lock
    std::optional<Clock::SteadyPoint> m_lastMail;  // when the last mail was queued; under m_lock

    std::mutex m_eventsMutex;
    std::condition_variable m_eventsChanged;
    std::deque<Event> m_events;
    bool m_busy = false;  // an event is running
    bool m_stopping = false;

    std::mutex m_passMutex;  // one mail pass at a time
    std::mutex m_optionsMutex;
    MailClientOptions m_mailOptions;
    SocketWaker m_waker;
    MailLog m_mailLog;  // the passes' lines and their mail clients'
    ChildReaper m_children;
    std::thread m_thread;
};

extern Global<CEventAction> theEventAction;
