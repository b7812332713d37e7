/*
 * Runs each writer on two threads that share one mutex and one condition variable. Keep and Submit
 * push commands onto a queue; the encoder thread takes them in order, turning Keep bitmaps into
 * JPEGs held in its private ring and Write jobs into batches of those JPEGs. HandOver queues each
 * batch for the disk thread, which appends every frame to the home and mirror directories and then
 * updates the recording error. Every change to shared state is followed by notify_all, so both
 * threads and WaitIdle recheck their conditions. Shutdown runs in order: m_finishing makes the
 * encoder drain and set m_encoderDone, which lets the disk thread drain and set m_diskDone.
 */
#include "video/capture/AnalogFrameWriter.h"

#include "app/LogFile.h"
#include "platform/StringFormat.h"
#include "video/recording/RecordFile.h"
#include "video/recording/RecordHeader.h"
#include "video/recording/SaveErrorMarks.h"
#include "video/screens/Div.h"
#include "video/slots/CameraEvents.h"
#include "video/slots/CamSlot.h"

#include <algorithm>

namespace {

// Holds the directory by reference, so a Target must not outlive the Job it was built from;
// WriteFrames builds both targets on its own stack from e.job.
struct Target {
    const std::string& directory;
    SaveErrorMarks::Lines lines;
};

// Appends one encoded frame to the target's file of the frame's hour; false when it
// did not get there.
bool AppendTo(const Target& target, const std::string& name, const LocalTime& taken, const std::vector<std::uint8_t>& jpeg) {
    // Called by the append for each frame with newFile passed through, stamping the grab time and
    // its time word with option word 0.
    const RecordFile::HeaderBuilder header = [&](bool newFile, std::uint8_t* out) {
        return RecordHeader::Build(out, newFile, name, taken, RecordHeader::TimeWord(taken), 0);
    };
    // Only Result::Written counts as a success; every other result fails the write.
    return CDiv::AppendCameraFrame(target.directory, name, taken, header, jpeg.data(), jpeg.size(), target.lines) ==
           RecordFile::Result::Written;
}

// Writers handed to Retire stay here until they are Done and reaped; the mutex guards only the
// vector, each writer's state has its own lock.
std::mutex g_retiredMutex;
std::vector<std::unique_ptr<CAnalogFrameWriter>> g_retired;

}  // namespace

// The threads start in the body, after every member is initialized, because both lambdas capture
// this and read the shared state at once.
CAnalogFrameWriter::CAnalogFrameWriter(CAMSLOT& slot, std::size_t maxQueuedFrames)
    : m_slot(&slot), m_maxQueued(maxQueuedFrames) {
    m_encoder = std::thread([this] { RunEncoder(); });
    m_diskThread = std::thread([this] { RunDisk(); });
}

// Setting m_finishing makes Keep and Submit refuse work while the threads still drain what is
// queued, so the joins wait for those writes; joinable skips threads that EndRetired has already
// joined.
CAnalogFrameWriter::~CAnalogFrameWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_changed.notify_all();
    if (m_encoder.joinable()) m_encoder.join();
    if (m_diskThread.joinable()) m_diskThread.join();
}

// ---- handing over (the recorder's thread) ---------------------------------------------------

void CAnalogFrameWriter::Keep(int entry, BitmapImage bitmap, const LocalTime& taken) {
    if (entry < 0) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing) return;
        Command c;
        c.entry = entry;
        c.taken = taken;
        const std::size_t size = bitmap.FileSize();
        // A bitmap is refused only when something already waits, so one frame larger than the
        // limit still gets through. E.g. with 40 MiB waiting, a 30 MiB frame becomes Forget; the
        // Forget is still queued so the encoder clears the entry, and a later Write naming it
        // fails.
        if (m_bytesToEncode > 0 && m_bytesToEncode + size > kMaxBytesToEncode) {
            // The encoder does not keep up: the entry holds no frame.
            c.kind = Command::Kind::Forget;
        } else {
            m_bytesToEncode += size;
            c.bitmap = std::move(bitmap);
        }
        m_commands.push_back(std::move(c));
    }
    m_changed.notify_all();
}

// Write commands queue behind every earlier Keep, so the encoder has encoded the frames a job
// names before it reaches the job.
void CAnalogFrameWriter::Submit(Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing) return;
        Command c;
        c.kind = Command::Kind::Write;
        c.job = std::move(job);
        m_commands.push_back(std::move(c));
    }
    m_changed.notify_all();
}

bool CAnalogFrameWriter::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // Both busy flags are needed because a command the encoder has taken is in neither queue until
    // HandOver; this returns true at once when already idle.
    return m_changed.wait_for(lock, timeout,
                              [this] { return m_commands.empty() && m_disk.empty() && !m_encoding && !m_writing; });
}

// ---- the encoder ----------------------------------------------------------------------------

void CAnalogFrameWriter::RunEncoder() {
    for (;;) {
        Command c;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_commands.empty() || m_finishing; });
            // The loop ends only when finishing and the queue is empty, so every queued command is
            // handled first.
            if (m_commands.empty()) {
                m_encoderDone = true;
                break;
            }
            c = std::move(m_commands.front());
            m_commands.pop_front();
            m_encoding = true;
        }
        // The size is read before the bitmap is freed, so the byte count drops by what Keep added
        // for this command.
        const std::size_t size = c.bitmap.FileSize();
        Encode(c);
        c.bitmap = BitmapImage();
        {
            std::lock_guard lock(m_mutex);
            // The min keeps the count from wrapping below zero when Abandon reset it to 0 while
            // this command was in progress.
            m_bytesToEncode -= std::min(size, m_bytesToEncode);
            m_encoding = false;
        }
        m_changed.notify_all();
    }
    m_changed.notify_all();
}

// Runs without the lock; m_ring is touched only on the encoder thread.
void CAnalogFrameWriter::Encode(Command& c) {
    if (c.kind == Command::Kind::Write) {
        Encoded e;
        for (int entry : c.job.entries) {
            // A negative, out-of-range or empty entry marks the job failed, but the remaining
            // frames are still written; moving out and resetting the entry means each frame is
            // written at most once.
            if (entry >= 0 && static_cast<std::size_t>(entry) < m_ring.size() && !m_ring[static_cast<std::size_t>(entry)].jpeg.empty()) {
                e.frames.push_back(std::move(m_ring[static_cast<std::size_t>(entry)]));
                m_ring[static_cast<std::size_t>(entry)] = Kept{};
            } else {
                e.failed = true;  // its frame was dropped or could not be encoded
            }
        }
        e.job = std::move(c.job);
        HandOver(std::move(e));
        return;
    }
    // The ring grows to fit the highest entry seen and never shrinks.
    if (static_cast<std::size_t>(c.entry) >= m_ring.size()) m_ring.resize(static_cast<std::size_t>(c.entry) + 1);
    Kept& kept = m_ring[static_cast<std::size_t>(c.entry)];
    // The old frame is cleared first, so a Forget, an empty bitmap and a failed encode all leave
    // the entry empty.
    kept = Kept{};
    if (c.kind == Command::Kind::Forget || !c.bitmap) return;
    kept.taken = c.taken;
    if (CDiv::BmpToJpeg(c.bitmap.Data(), c.bitmap.FileSize(), kept.jpeg) != 0) kept.jpeg.clear();
}

void CAnalogFrameWriter::HandOver(Encoded e) {
    {
        std::lock_guard lock(m_mutex);
        // After Abandon the frames are counted as dropped instead of being queued.
        if (m_abandoned) {
            m_dropped += static_cast<int>(e.frames.size());
            return;
        }
        // E.g. with a limit of 30 and 25 frames waiting, a batch of 8 (33) is emptied while a
        // batch of 5 (30) is accepted; an emptied batch is still queued so the disk thread still
        // updates the recording error.
        if (m_framesForDisk + e.frames.size() > m_maxQueued) {
            // The disk does not keep up: the frames go, and the write counts as failed.
            e.frames.clear();
            e.failed = true;
        }
        m_framesForDisk += e.frames.size();
        m_disk.push_back(std::move(e));
    }
    m_changed.notify_all();
}

// ---- the disk -------------------------------------------------------------------------------

void CAnalogFrameWriter::RunDisk() {
    for (;;) {
        Encoded e;
        {
            std::unique_lock lock(m_mutex);
            // Waits on m_encoderDone rather than m_finishing, so it writes everything the encoder
            // hands over before ending.
            m_changed.wait(lock, [this] { return !m_disk.empty() || m_encoderDone; });
            if (m_disk.empty()) {
                m_diskDone = true;
                break;
            }
            e = std::move(m_disk.front());
            m_disk.pop_front();
            m_writing = true;
        }
        // A failure marked by the encoder or the queue limit fails the write even when every
        // append succeeded.
        const bool written = WriteFrames(e) && !e.failed;
        FollowRecordingError(e.job, !written);
        {
            std::lock_guard lock(m_mutex);
            // The batch's frames stay counted until written, so the queue limit includes the batch
            // in progress; Abandon subtracts only the queued ones.
            m_framesForDisk -= e.frames.size();
            m_writing = false;
        }
        m_changed.notify_all();
    }
    m_changed.notify_all();
}

bool CAnalogFrameWriter::WriteFrames(const Encoded& e) {
    const Job& job = e.job;
    const Target targets[] = {{job.homeDir,
                               {"CCaptureVideo: motion detect save file open error (home)",
                                "CCaptureVideo: motion detect save file write error (home)"}},
                              {job.mirrorDir,
                               {"CCaptureVideo: motion detect save file open error (mirror)",
                                "CCaptureVideo: motion detect save file write error (mirror)"}}};
    bool ok = true;
    // Abandonment is checked before each frame, so a write in progress stops after its current
    // frame and the frames not written are counted as dropped.
    for (std::size_t i = 0; i < e.frames.size(); ++i) {
        {
            std::lock_guard lock(m_mutex);
            if (m_abandoned) {
                m_dropped += static_cast<int>(e.frames.size() - i);
                return false;
            }
        }
        // A failure in either directory fails the whole write, yet the remaining frames and the
        // other directory are still tried.
        for (const Target& target : targets)
            if (!target.directory.empty()) ok &= AppendTo(target, job.cameraName, e.frames[i].taken, e.frames[i].jpeg);
    }
    return ok;
}

// Only a change of state raises an event: 0 and a failure give 1 and kEventRecordingError; a
// nonzero error and a success clear bit 0 and give kEventRecordingRestored; repeated failures or
// successes raise nothing. Bits other than bit 0 survive the restore.
void CAnalogFrameWriter::FollowRecordingError(const Job& job, bool failed) {
    int kind = -1;
    {
        std::lock_guard lock(m_mutex);
        // After Detach the error lives in m_ownError, so a retired writer never touches the slot.
        const int error = m_slot ? m_slot->recordingError.load(std::memory_order_relaxed) : m_ownError;
        int next = error;
        if (error == 0 && failed) {
            next = 1;
            kind = kEventRecordingError;
        } else if (error != 0 && !failed) {
            next = error & ~1;
            kind = kEventRecordingRestored;
        }
        if (m_slot) m_slot->recordingError.store(next, std::memory_order_relaxed);
        else m_ownError = next;
    }
    // The event runs after the lock is released.
    if (kind >= 0) CameraEvents::Execute(kind, job.eventFlag, 1, job.cameraName, "", job.deviceLabel, nullptr, 0);
}

// ---- retired writers ------------------------------------------------------------------------

bool CAnalogFrameWriter::Done() {
    // True once both threads have left their loops; they may still need joining.
    std::lock_guard lock(m_mutex);
    return m_encoderDone && m_diskDone;
}

void CAnalogFrameWriter::Detach() {
    {
        std::lock_guard lock(m_mutex);
        // The slot's current error is carried over, so a retired writer continues from the same
        // state.
        if (m_slot) m_ownError = m_slot->recordingError.load(std::memory_order_relaxed);
        m_slot = nullptr;
        m_finishing = true;
    }
    m_changed.notify_all();
}

void CAnalogFrameWriter::Abandon() {
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_finishing = true;
        // Queued Write commands count their entries as dropped; queued Keep commands are discarded
        // uncounted.
        for (const Command& c : m_commands)
            if (c.kind == Command::Kind::Write) m_dropped += static_cast<int>(c.job.entries.size());
        m_commands.clear();
        m_bytesToEncode = 0;
        for (const Encoded& e : m_disk) {
            m_dropped += static_cast<int>(e.frames.size());
            m_framesForDisk -= e.frames.size();
        }
        m_disk.clear();
    }
    m_changed.notify_all();
}

// Detach runs before the writer enters the list, so it no longer touches the slot once retired;
// each call also reaps the writers that have finished.
void CAnalogFrameWriter::Retire(std::unique_ptr<CAnalogFrameWriter> writer) {
    if (!writer) return;
    writer->Detach();
    // Declared before the lock so the finished writers are destroyed after the lock is released,
    // when the function returns.
    std::vector<std::unique_ptr<CAnalogFrameWriter>> finished;
    {
        std::lock_guard lock(g_retiredMutex);
        for (auto it = g_retired.begin(); it != g_retired.end();) {
            if ((*it)->Done()) {
                finished.push_back(std::move(*it));
                it = g_retired.erase(it);
            } else {
                ++it;
            }
        }
        g_retired.push_back(std::move(writer));
    }
    // The finished ones go here, outside the lock; their threads have ended.
}

int CAnalogFrameWriter::EndRetired(std::chrono::milliseconds wait, std::chrono::steady_clock::time_point deadline) {
    std::vector<std::unique_ptr<CAnalogFrameWriter>> writers;
    {
        std::lock_guard lock(g_retiredMutex);
        // Swapping takes every retired writer; writers retired meanwhile land in the fresh list.
        writers.swap(g_retired);
    }
    // Polls every 10 ms until all are Done or the time has passed.
    const auto allDoneBy = [&writers](std::chrono::steady_clock::time_point until) {
        while (!std::all_of(writers.begin(), writers.end(), [](const auto& w) { return w->Done(); }) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // E.g. a 2000 ms wait with a deadline 500 ms away ends this phase at 500 ms; Abandon follows
    // and the second phase returns at once.
    allDoneBy(std::min(std::chrono::steady_clock::now() + wait, deadline));
    for (auto& w : writers) w->Abandon();  // what is still queued goes; the frame in progress ends
    allDoneBy(deadline);
    int dropped = 0;
    std::vector<std::unique_ptr<CAnalogFrameWriter>> left;
    for (auto& w : writers) {
        if (!w->Done()) {
            left.push_back(std::move(w));  // its disk has not answered: it keeps its threads
            continue;
        }
        // Joined here, so their destructors' joinable checks skip the joins.
        w->m_encoder.join();
        w->m_diskThread.join();
        // m_dropped is read after the joins, when neither thread can still change it.
        dropped += w->m_dropped;
    }
    writers.clear();
    if (dropped > 0 && theLog.Exists())
        theLog->Write(StrFormat("CCaptureVideo: %d frames still queued at the end were not written", dropped));
    if (!left.empty()) {
        if (theLog.Exists())
            theLog->Write(StrFormat("CCaptureVideo: %d recording writers did not end within the stop's wait",
                                    static_cast<int>(left.size())));
        // Writers still running go back into the list, where RetiredStillRunning counts them and a
        // later call can join them.
        std::lock_guard lock(g_retiredMutex);
        for (auto& w : left) g_retired.push_back(std::move(w));
    }
    return dropped;
}

int CAnalogFrameWriter::RetiredStillRunning() {
    std::lock_guard lock(g_retiredMutex);
    // Writers that are Done but not yet reaped are not counted.
    return static_cast<int>(std::count_if(g_retired.begin(), g_retired.end(), [](const auto& w) { return !w->Done(); }));
}
