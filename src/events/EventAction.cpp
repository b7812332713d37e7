/*
 * Runs event actions on one worker thread: Execute looks up the kind's setting and queues the
 * event, Run takes events one at a time, and RunEvent shows, logs, pops up, starts a program,
 * queues a mail and plays a sound as the setting says. Queued mails live in m_mailQueue, saved
 * through m_mailStore after each change, with m_mailSince holding each mail's start time at the
 * same index. SendQueuedMail sends them front first under m_lock and lets the lock go during each
 * send. m_eventsMutex guards the event queue, m_stopping and m_busy; the destructor calls Stop so
 * the thread ends before the members go.
 */
#include "events/EventAction.h"

#include "app/Config.h"
#include "app/LogFile.h"
#include "app/Settings.h"
#include "events/EventActData.h"
#include "events/EventData.h"
#include "events/EventWindow.h"
#include "events/MailKeywords.h"
#include "events/MailQueueAge.h"
#include "events/PopupService.h"
#include "events/ProgramLine.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramDir.h"
#include "platform/SoundService.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/picture/JpegCodec.h"
#include "video/screens/Div.h"
#include "video/slots/CameraEvents.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

Global<CEventAction> theEventAction("theEventAction");

namespace {

// Longest path of a mail picture, as the buffer it was built in allowed.
constexpr std::size_t kPathLimit = 512;
constexpr int kMailPictureQuality = 80;
// How often ended programs are collected while any runs.
constexpr std::chrono::seconds kReapInterval{1};

void EventLog(const std::string& text) { theEventLog->Write(text); }

// The camera workers' events go to theEventAction while it exists.
int ExecuteCameraEvent(int kind, int notifyFlag, int cameraType, std::string cameraName, std::string addressText,
                       std::string cameraText, const std::uint8_t* picture, int length) {
    // Returns 1, the same as Execute's result for an event that was not queued, once the action
    // object is gone.
    if (!theEventAction.Exists()) return 1;
    return theEventAction->Execute(kind, notifyFlag, cameraType, std::move(cameraName), std::move(addressText),
                                   std::move(cameraText), picture, length);
}

// A camera name as part of a file name: no separator, no control byte.
std::string FileNamePart(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A lead byte carries its following byte over unchanged, so a trail byte equal to '\\' is
        // not replaced; a lead byte at the very end goes through the single-byte test.
        if (TextCodec::IsLeadByte(c) && i + 1 < name.size()) {
            out.append(name, i, 2);
            ++i;
        } else {
            // Example: "cam/1" becomes "cam_1".
            out += (c < 0x20 || c == '/' || c == '\\') ? '_' : static_cast<char>(c);
        }
    }
    return out;
}

enum class WriteResult { Written, NotOpened, NotWritten };

// The whole picture through a temporary file and a rename, so that a mail being sent
// never reads half of a newer picture of the same name.
WriteResult WritePictureFile(const std::string& fsPath, const std::uint8_t* data, std::size_t size) {
    // The temporary sits in the target's directory, so the rename stays within one directory.
    const std::string temporary = fsPath + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return WriteResult::NotOpened;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        // An interrupted write is retried; a zero write or any other error ends the loop with done
        // short of size.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // The bytes are flushed with fsync before the rename puts them under the final name.
    const bool ok = done == size && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(temporary.c_str());
        return WriteResult::NotWritten;
    }
    // A failed rename is reported as NotOpened, so WritePicture logs it as an open error.
    if (::rename(temporary.c_str(), fsPath.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return WriteResult::NotOpened;
    }
    return WriteResult::Written;
}

// Picture rows for the encoder, scaled with bilinear sampling.
std::vector<std::uint8_t> ScaleBgr(const std::vector<std::uint8_t>& in, int width, int height, int newWidth,
                                   int newHeight) {
    // The input is width*height*3 bytes of unpadded rows, as BgrBuffer lays them out.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(newWidth) * newHeight * 3);
    const double sx = static_cast<double>(width) / newWidth;
    const double sy = static_cast<double>(height) / newHeight;
    for (int y = 0; y < newHeight; ++y) {
        // Pixel centres are mapped onto the source: scaling width 4 to 2 gives sx 2, so x 0 gives
        // fx 0.5 and averages source pixels 0 and 1, and x 1 gives fx 2.5 and averages pixels 2
        // and 3.
        const double fy = std::max(0.0, (y + 0.5) * sy - 0.5);
        // Clamping to the last row keeps enlarged edges in range; on the last row y0 and y1 are
        // equal and wy only weighs one row.
        const int y0 = std::min(static_cast<int>(fy), height - 1);
        const int y1 = std::min(y0 + 1, height - 1);
        const double wy = fy - y0;
        for (int x = 0; x < newWidth; ++x) {
            const double fx = std::max(0.0, (x + 0.5) * sx - 0.5);
            const int x0 = std::min(static_cast<int>(fx), width - 1);
            const int x1 = std::min(x0 + 1, width - 1);
            const double wx = fx - x0;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int px, int py) { return in[(static_cast<std::size_t>(py) * width + px) * 3 + c]; };
                const double top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
                const double bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
                out[(static_cast<std::size_t>(y) * newWidth + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
            }
        }
    }
    return out;
}

class BgrBuffer final : public JpegCodec::DecodeSink {
public:
    // Being noexcept, a failed resize returns nullptr to the decoder instead of throwing; the
    // stride is width*3 with no padding, as ScaleBgr expects.
    std::uint8_t* Allocate(const JpegCodec::DecodeInfo& info, std::size_t& stride) noexcept override {
        try {
            stride = static_cast<std::size_t>(info.width) * 3;
            pixels.resize(stride * info.height);
            return pixels.data();
        } catch (...) {
            return nullptr;
        }
    }
    std::vector<std::uint8_t> pixels;
};

enum class ScaleResult { Scaled, NotScaled, NotEncoded };

// A JPEG picture scaled to percent of its size, as a JPEG of the mail pictures' quality.
// NotScaled when it is no picture or nothing of it would be left.
ScaleResult ScaleJpeg(int percent, std::string_view jpeg, std::vector<std::uint8_t>& out) {
    BgrBuffer decoded;
    JpegCodec::DecodeInfo info;
    // A picture that does not decode is NotScaled, so WritePicture sends it as it came.
    if (!JpegCodec::Decode(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(), {}, decoded, &info))
        return ScaleResult::NotScaled;
    // Checked before it becomes an int: a size beyond int does not convert.
    const double width = std::trunc(info.width * static_cast<double>(percent) / 100.0);
    const double height = std::trunc(info.height * static_cast<double>(percent) / 100.0);
    if (width < 1 || height < 1 || width > JpegCodec::kMaxDimension || height > JpegCodec::kMaxDimension)
        return ScaleResult::NotScaled;
    const int newWidth = static_cast<int>(width), newHeight = static_cast<int>(height);

    const std::vector<std::uint8_t> scaled = ScaleBgr(decoded.pixels, info.width, info.height, newWidth, newHeight);
    JpegCodec::EncodeSource source;
    source.firstRow = scaled.data();
    source.rowStep = static_cast<std::ptrdiff_t>(newWidth) * 3;
    source.width = newWidth;
    source.height = newHeight;
    return JpegCodec::Encode(source, kMailPictureQuality, out) ? ScaleResult::Scaled : ScaleResult::NotEncoded;
}

// The refusals of a mail as its line names them: " [address: reply]", " [reply]" for the data.
std::string RefusalText(const std::vector<CMailSend::Refusal>& refusals) {
    std::string text;
    for (const CMailSend::Refusal& r : refusals)
        text += " [" + (r.recipient.empty() ? r.reply : r.recipient + ": " + r.reply) + "]";
    return text;
}

}  // namespace

// The executor is registered before the thread starts, so camera events that arrive early wait in
// m_events until Run takes them. m_mailStore is published as theMailSendData and
// SerializeFile(false) runs before GetData copies its mails into m_mailQueue.
CEventAction::CEventAction() : m_mailStore(std::make_unique<CMailSendData>()) {
    CameraEvents::SetExecutor(&ExecuteCameraEvent);
    theMailSendData = m_mailStore.get();
    m_mailStore->SerializeFile(false);
    m_mailStore->GetData(m_mailQueue);
    const Clock::SteadyPoint now = Clock::Current().SteadyNow();
    const std::time_t epoch = Clock::Current().EpochNow();
    // Each loaded mail's start time is set back by its QueuedAge, so the give-up time counts from
    // when it was queued, not from this start.
    for (const CMailData& mail : m_mailQueue) m_mailSince.push_back(now - QueuedAge(mail, epoch));
    // The thread starts last, after every member Run uses is set.
    m_thread = std::thread([this] { Run(); });
}

CEventAction::~CEventAction() {
    Stop();
    // theMailSendData is cleared only when it still points at this object's store.
    if (theMailSendData == m_mailStore.get()) theMailSendData = nullptr;
}

// Setting m_stopping under the mutex and notifying wakes a waiting Run; Wake also ends a
// SendQueuedMail loop between mails. Run returns only once m_events is empty, so events already
// queued still run before the join; then ended programs are collected and the mail log is flushed.
void CEventAction::Stop() {
    {
        std::lock_guard lock(m_eventsMutex);
        m_stopping = true;
    }
    m_eventsChanged.notify_all();
    m_waker.Wake();
    if (m_thread.joinable()) m_thread.join();
    m_children.ReapFinished();
    m_mailLog.FlushAll();
}

bool CEventAction::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_eventsMutex);
    // True when the queue is empty and no event is running within the timeout; it relies on Run
    // notifying after it clears m_busy.
    return m_eventsChanged.wait_for(lock, timeout, [this] { return m_events.empty() && !m_busy; });
}

std::vector<CMailData> CEventAction::MailQueue() {
    std::lock_guard lock(m_lock);
    return m_mailQueue;
}

void CEventAction::SetMailOptions(const MailClientOptions& options) {
    std::lock_guard lock(m_optionsMutex);
    m_mailOptions = options;
}

int CEventAction::Execute(int kind, int notify, int cameraType, std::string cameraName, std::string addressText,
                          std::string cameraText, const std::uint8_t* picture, int pictureLength) {
    auto setting = std::make_shared<CEventData>();
    // Nothing is queued, and 1 is returned, when the kind has no setting or it is not enabled; the
    // event carries this copy of the setting, so a later SetData does not change it.
    if (!theEventActData->FindEvent(kind, *setting) || setting->enabled != 1) return 1;

    Event event;
    event.kind = kind;
    event.notify = notify;
    event.cameraType = cameraType;
    event.cameraName = std::move(cameraName);
    event.address = std::move(addressText);
    event.cameraText = std::move(cameraText);
    // The picture is copied only when the mail will take it.
    const bool mailRuns = !setting->mailText.empty() && !(setting->scope == 1 && notify == 0);
    if (kind == 2 && setting->attachPicture == 1 && mailRuns && picture && pictureLength > 0) {
        event.picture.assign(picture, picture + pictureLength);
        event.hasPicture = true;
    }
    event.setting = std::move(setting);
    {
        std::lock_guard lock(m_eventsMutex);
        // After Stop, new events are dropped with 1.
        if (m_stopping) return 1;
        // kQueueLimit bounds the queue; an event beyond it is dropped and logged with the lock
        // timeout text.
        if (m_events.size() >= kQueueLimit) {
            EventLog("EventAction: CSingleLock Wait Timeout");
            return 1;
        }
        m_events.push_back(std::move(event));
    }
    m_eventsChanged.notify_all();
    return 0;
}

void CEventAction::Run() {
    for (;;) {
        Event event;
        {
            std::unique_lock lock(m_eventsMutex);
            while (m_events.empty() && !m_stopping) {
                // When ReapFinished returns a positive count, the wait is bounded by kReapInterval
                // so ended programs are collected again; otherwise Run sleeps until a notify.
                if (m_children.ReapFinished() > 0)
                    m_eventsChanged.wait_for(lock, kReapInterval);
                else
                    m_eventsChanged.wait(lock);
            }
            // The loop leaves only with an empty queue, so stopping never discards queued events.
            if (m_events.empty()) return;  // stopping, and everything handed over has run
            event = std::move(m_events.front());
            m_events.pop_front();
            // m_busy is set under the same lock as the pop, so WaitIdle never sees an empty queue
            // while an event is between the pop and its run.
            m_busy = true;
        }
        RunEvent(event);
        m_children.ReapFinished();
        {
            std::lock_guard lock(m_eventsMutex);
            m_busy = false;
        }
        // Wakes WaitIdle after each event.
        m_eventsChanged.notify_all();
    }
}

void CEventAction::RunEvent(const Event& event) {
    std::unique_lock lock(m_lock, std::defer_lock);
    // When m_lock is not taken within kLockWait the whole event is dropped, with only a log line.
    if (!lock.try_lock_for(kLockWait)) {
        EventLog("EventAction: CSingleLock Wait Timeout");
        return;
    }
    const CEventData& s = *event.setting;
    const KEYWORDINFO info{event.address, event.cameraName, event.cameraText};
    auto expand = [&](const std::string& text) {
        // Every text is cut to kExpandBufferSize - 1 bytes before the keywords are expanded.
        return ExpandMailText(info, TextCodec::Truncate(text, kExpandBufferSize - 1));
    };

    if (s.showOnScreen == 1) AddEventRowIfOpen(event.kind, event.cameraType, event.cameraName, expand(s.message));
    if (s.writeLog == 1) EventLog(expand(s.message));
    // Scope 1 with notify 0 still shows and logs the message but skips the popup, program, mail
    // and sound.
    if (s.scope == 1 && event.notify == 0) return;

    if (!s.popupText.empty()) PopupService()->ShowPopupMessage(expand(s.popupText));
    if (!s.programLine.empty()) StartProgram(event, s.programLine);
    if (!s.mailText.empty()) QueueMail(event);
    PlaySound(event);
}

void CEventAction::StartProgram(const Event& event, const std::string& programLine) {
    auto findProgram = [](const std::string& path) { return Spawn::FindProgram(TextCodec::ToFsName(path), ProgramDir::FsPath()); };
    const ProgramLine line = SplitProgramLine(programLine, IsStartableProgram);
    // A line whose path SplitProgramLine leaves empty starts nothing and adds no row.
    if (line.path.empty()) return;
    const KEYWORDINFO info{event.address, event.cameraName, event.cameraText};
    const std::vector<std::string> arguments = ExpandArguments(info, line.parameters);

    const std::string program = findProgram(line.path);
    // The row below is added even when the program is not found or fails to start; only pids above
    // 0 are kept for collecting.
    if (!program.empty()) {
        std::vector<std::string> argv{program};
        for (const std::string& argument : arguments) argv.push_back(TextCodec::ToFsName(argument));
        const pid_t pid = Spawn::Start(program, argv);
        if (pid > 0) m_children.Add(pid);
    }
    std::string shown;
    // The row shows the arguments in their text form, joined by single spaces, not the file-system
    // names passed to the program.
    for (const std::string& argument : arguments) shown += (shown.empty() ? "" : " ") + argument;
    AddEventRowIfOpen(-1, event.cameraType, event.cameraName,
                      StrFormat(Mb("外部アプリ起動: %s %s").c_str(), line.path.c_str(), shown.c_str()));
}

void CEventAction::QueueMail(const Event& event) {
    const CEventData& s = *event.setting;
    const std::shared_ptr<const SettingsBlock> settings = SettingsSnapshot();
    const Clock::SteadyPoint now = Clock::Current().SteadyNow();

    const int count = g_Settings.g_EventMailCount.load();
    // g_EventMailCount grows by one for each mail queued here; once it reaches LIMCNT with the
    // limit enabled, further mails are dropped and logged.
    if (settings->LIMCNTENA == 1 && count >= settings->LIMCNT) {
        EventLog(StrFormat("EventAction: event mail limit count over [%d,%d]", settings->LIMCNT, count));
        return;
    }
    // The time limit counts on the steady clock from m_lastMail, so the first mail since this
    // object started is never held back by it.
    if (settings->LIMTIMENA == 1 && m_lastMail) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *m_lastMail).count();
        if (elapsed < settings->LIMTIM) {
            EventLog(StrFormat("EventAction: event mail limit time over [%d,%d]", settings->LIMTIM, static_cast<int>(elapsed)));
            return;
        }
    }

    CMailData mail;
    const KEYWORDINFO info{event.address, event.cameraName, event.cameraText};
    mail.body = ExpandMailText(info, TextCodec::Truncate(s.mailText, kExpandBufferSize - 1));
    mail.cameraType = event.cameraType;
    mail.cameraName = event.cameraName;
    // A picture that cannot be written leaves picturePath empty and the mail goes without it;
    // PICRESIZE 1 scales by PICPER, and 0 means no scaling.
    if (event.kind == 2 && s.attachPicture == 1 && event.hasPicture)
        WritePicture(event, settings->PICRESIZE == 1 ? settings->PICPER : 0, mail);

    // Both vectors grow together so their indexes agree; the whole queue is saved each time. This
    // runs inside RunEvent, under m_lock.
    m_mailQueue.push_back(mail);
    m_mailSince.push_back(now);
    m_mailStore->SetData(m_mailQueue);
    g_Settings.g_EventMailCount.fetch_add(1);
    g_Settings.g_EventMailLastTime.store(Clock::Current().EpochNow());
    m_lastMail = now;
}

void CEventAction::WritePicture(const Event& event, int scalePercent, CMailData& mail) {
    const std::string appDir = CConfig::GetAppDir();
    // The 5 is the length of "/temp".
    if (appDir.size() + 5 >= kPathLimit) return;
    const std::string dir = appDir + "/temp";
    const LocalTime t = Clock::Current().LocalNow();
    // The prefix is A_ for camera type 1 and N_ otherwise; names go to the second, so two pictures
    // of one camera in one second share a path and the later file replaces the earlier one whole.
    const std::string name = StrFormat(event.cameraType == 1 ? "A_%s_%d%02d%02d%02d%02d%02d.jpg" : "N_%s_%d%02d%02d%02d%02d%02d.jpg",
                                       FileNamePart(event.cameraName).c_str(), t.year, t.month, t.day, t.hour,
                                       t.minute, t.second);
    if (dir.size() + name.size() >= kPathLimit) return;
    const std::string path = dir + "/" + name;

    std::vector<std::uint8_t> converted;
    const std::vector<std::uint8_t>* bytes = &event.picture;
    if (event.cameraType == 1) {
        // Type 1 pictures are BMP and become JPEG first; a failed conversion means the mail has no
        // picture.
        if (CDiv::BmpToJpeg(event.picture.data(), event.picture.size(), converted) != 0) return;
        bytes = &converted;
    }
    std::vector<std::uint8_t> scaled;
    if (scalePercent > 0) {
        const std::string_view jpeg(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        switch (ScaleJpeg(scalePercent, jpeg, scaled)) {
        case ScaleResult::Scaled: bytes = &scaled; break;
        case ScaleResult::NotScaled: break;  // sent as it came
        // A failed encode is logged and the unscaled picture is written instead.
        case ScaleResult::NotEncoded: EventLog("EventActionMailSend: pBitmap->Save Err [" + path + "]"); break;
        }
    }
    switch (WritePictureFile(TextCodec::ToFsName(path), bytes->data(), bytes->size())) {
    case WriteResult::Written:
        // The mail names the picture only when the file was written.
        mail.picturePath = path;
        mail.pictureName = name;
        return;
    case WriteResult::NotOpened:
        EventLog("EventAction: fopen error [" + path + "]");
        return;
    case WriteResult::NotWritten:
        EventLog(StrFormat("EventAction: fwrite error [%d]", static_cast<int>(bytes->size())));
        return;
    }
}

void CEventAction::PlaySound(const Event& event) {
    const CEventData& s = *event.setting;
    // A beep setting wins: the sound file is not played when beep is 1.
    if (s.beep == 1) {
        SoundService()->Beep();
        AddEventRowIfOpen(-1, event.cameraType, event.cameraName, Mb("音声再生: Beep"));
        return;
    }
    if (s.soundFile.empty()) return;
    std::string path = TextCodec::ToFsName(s.soundFile);
    // A relative sound path is taken from the program directory.
    if (path.front() != '/') path = ProgramDir::FsJoin(path);
    SoundService()->PlayFile(path);
    AddEventRowIfOpen(-1, event.cameraType, event.cameraName,
                      StrFormat(Mb("音声再生: %s").c_str(), s.soundFile.c_str()));
}

// Several mails can name one picture file, as two pictures in the same second share a name.
bool CEventAction::PictureStillQueued(const std::string& picturePath) const {
    for (const CMailData& mail : m_mailQueue)
        if (mail.picturePath == picturePath) return true;
    return false;
}

// index must be below the queue size; both vectors lose the same index, and the picture file is
// deleted only when asked and no remaining mail names it.
void CEventAction::RemoveMail(std::size_t index, bool deletePicture) {
    const std::string picturePath = m_mailQueue[index].picturePath;
    m_mailQueue.erase(m_mailQueue.begin() + static_cast<std::ptrdiff_t>(index));
    m_mailSince.erase(m_mailSince.begin() + static_cast<std::ptrdiff_t>(index));
    m_mailStore->SetData(m_mailQueue);
    if (deletePicture && !picturePath.empty() && !PictureStillQueued(picturePath) &&
        ::unlink(TextCodec::ToFsName(picturePath).c_str()) != 0)
        EventLog("EventActionMailSend: DeleteFile Err [" + picturePath + "]");
}

void CEventAction::DropExpiredMails() {
    const Clock::SteadyPoint now = Clock::Current().SteadyNow();
    for (std::size_t i = 0; i < m_mailQueue.size();) {
        // i is not advanced after a removal, because the next mail moves into place i.
        if (now - m_mailSince[i] < kMailGiveUp) {
            ++i;
            continue;
        }
        // The mail is copied first because RemoveMail erases it before the log and the row use its
        // name.
        const CMailData mail = m_mailQueue[i];
        RemoveMail(i, true);
        // kMailGiveUp.count() divided by 24 gives the days shown in the log.
        EventLog(StrFormat("EventActionMailSend: mail not sent in %d days. mailsend data delete. [%s]",
                           static_cast<int>(kMailGiveUp.count() / 24), mail.cameraName.c_str()));
        AddEventRowIfOpen(-1, mail.cameraType, mail.cameraName, Mb("メール送信: メールに失敗しました"));
    }
}

int CEventAction::SendQueuedMail() {
    // m_passMutex lets only one pass run at a time, which is what lets the loop below rely on the
    // front mail.
    std::lock_guard pass(m_passMutex);
    std::unique_lock lock(m_lock, std::defer_lock);
    if (!lock.try_lock_for(kLockWait)) {
        EventLog("EventActionMailSend: CSingleLock Wait Timeout");
        return 1;
    }
    MailClientOptions options;
    {
        std::lock_guard optionsLock(m_optionsMutex);
        options = m_mailOptions;
    }
    // The waker lets Stop end the loop between mails.
    options.waker = &m_waker;
    options.log = &m_mailLog;
    m_mailLog.Flush(Clock::Current().SteadyNow());  // the counts of the hours that have ended
    DropExpiredMails();

    while (!m_mailQueue.empty() && !m_waker.Woken()) {
        const CMailData mail = m_mailQueue.front();
        // The lock is released during the send so RunEvent and QueueMail can go on; they only
        // append to the queue.
        lock.unlock();

        CMailSend job(options);
        const int result = job.MailSendMain(0, mail.body, mail.picturePath, mail.pictureName);

        lock.lock();
        // Only this pass removes mails, so the first one is still the one just tried.
        // Its lines are written whole, once for the mail.
        if (result == 0) {
            RemoveMail(0, true);
            if (!job.Refusals().empty())
                EventLog("EventActionMailSend: recipient refused." + RefusalText(job.Refusals()));
            AddEventRowIfOpen(-1, mail.cameraType, mail.cameraName, Mb("メール送信: メールを送信しました"));
            m_mailLog.FlushAll();  // the server took it: what failed before is told and ends
            continue;
        }
        AddEventRowIfOpen(-1, mail.cameraType, mail.cameraName, Mb("メール送信: メールに失敗しました"));
        // A final refusal removes the mail and its picture, so it is not tried again.
        if (job.RefusedForGood()) {
            RemoveMail(0, true);
            EventLog("EventActionMailSend: mail refused. mailsend data delete." + RefusalText(job.Refusals()));
            continue;
        }
        m_mailLog.Write(StrFormat("EventActionMailSend: Mail Send Err [%d]", result), Clock::Current().SteadyNow());
        // After a passing failure, a mail whose picture can no longer be read is dropped without
        // deleting the file; otherwise the pass stops and the mail stays first for the next pass.
        if (!mail.picturePath.empty() && ::access(TextCodec::ToFsName(mail.picturePath).c_str(), R_OK) != 0) {
            RemoveMail(0, false);
            EventLog("EventActionMailSend: mail temp picture not found. mailsend data delete. [" + mail.picturePath + "]");
            continue;
        }
        break;
    }
    // 0 after a pass, whatever was sent; 1 only when m_lock was not taken.
    return 0;
}

