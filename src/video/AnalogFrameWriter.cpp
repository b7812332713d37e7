/*
 * One worker thread, started in the constructor, takes queued jobs in order. Submit adds a job
 * under m_mutex. Run pops it, writes it unless it was dropped, updates the slot's recording error
 * and gives back its frame count. m_changed wakes the worker, WaitIdle and each other waiter.
 * Finish sets m_finishing, the worker drains the queue and exits, and the destructor calls Finish.
 */
#include "video/AnalogFrameWriter.h"

#include "app/LogFile.h"
#include "cameras/CameraName.h"
#include "video/CamSlot.h"
#include "video/CameraEvents.h"
#include "video/Div.h"
#include "video/RecordFile.h"
#include "video/RecordHeader.h"
#include "video/SaveErrorMarks.h"

namespace {

// Refers to the job's directory string, so a Target lives only within Write.
struct Target {
    const std::string& directory;
    const char* openError;
};

// Appends one encoded frame to the target's file of the frame's hour; false when it
// did not get there.
bool AppendTo(const Target& target, const std::string& name, const RingFrame& frame, const std::vector<std::uint8_t>& jpeg) {
    // RecordFile::Append calls this with whether the hour's file is new, to fill the frame's
    // header.
    const RecordFile::HeaderBuilder header = [&](bool newFile, std::uint8_t* out) {
        return RecordHeader::Build(out, newFile, name, frame.taken, RecordHeader::TimeWord(frame.taken), 0);
    };
    // A name that fails IsSafeCameraName is treated like an open failure, and nothing is written
    // for it.
    RecordFile::Result r = RecordFile::Result::OpenFailed;
    if (IsSafeCameraName(name))
        r = RecordFile::Append(RecordHeader::FilePath(target.directory, name, frame.taken), header, jpeg.data(), jpeg.size());
    switch (r) {
        // Success clears the directory's mark, so the next open failure there is logged again.
        case RecordFile::Result::Written: SaveErrorMarks::Clear(name, target.directory); return true;
        case RecordFile::Result::WriteFailed: SaveErrorMarks::Mark(name, target.directory); return false;
        case RecordFile::Result::OpenFailed: break;
    }
    // The log line is written only when Mark returns true and the log exists. Write failures mark
    // without logging.
    if (SaveErrorMarks::Mark(name, target.directory) && theLog.Exists()) theLog->Write(target.openError);
    return false;
}

}  // namespace

// m_thread is declared last, so every other member is initialised before Run starts.
CAnalogFrameWriter::CAnalogFrameWriter(CAMSLOT& slot, std::size_t maxQueuedFrames)
    : m_slot(slot), m_maxQueued(maxQueuedFrames), m_thread([this] { Run(); }) {}

CAnalogFrameWriter::~CAnalogFrameWriter() { Finish(); }

void CAnalogFrameWriter::Submit(Job job) {
    {
        std::lock_guard lock(m_mutex);
        // Once Finish has begun, a job is discarded with no recording-error update.
        if (m_finishing) return;
        Queued queued;
        // Example: m_maxQueued 100 with 80 frames waiting, and a job of 30 frames: 110 > 100, so
        // all 30 go and the empty job is queued as dropped.
        if (m_queuedFrames + job.frames.size() > m_maxQueued) {
            // The disk does not keep up: the frames go, and the write counts as failed.
            job.frames.clear();
            queued.dropped = true;
        }
        // Run subtracts the same size once the job is done, so the count returns to what it was.
        m_queuedFrames += job.frames.size();
        queued.job = std::move(job);
        m_queue.push_back(std::move(queued));
    }
    m_changed.notify_all();
}

void CAnalogFrameWriter::Finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_changed.notify_all();
    // A second Finish finds the thread already joined and does nothing.
    if (m_thread.joinable()) m_thread.join();
}

bool CAnalogFrameWriter::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // m_busy keeps WaitIdle waiting while the last job popped is still being written, even though
    // the queue is already empty.
    return m_changed.wait_for(lock, timeout, [this] { return m_queue.empty() && !m_busy; });
}

void CAnalogFrameWriter::Run() {
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_finishing; });
            // Exits only when finishing and the queue is empty, so jobs already queued are still
            // written.
            if (m_queue.empty()) return;
            next = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        // A dropped job counts as a failure without any write being tried.
        const bool written = !next.dropped && Write(next.job);
        FollowRecordingError(next.job, !written);
        {
            std::lock_guard lock(m_mutex);
            m_queuedFrames -= next.job.frames.size();
            m_busy = false;
        }
        m_changed.notify_all();
    }
}

bool CAnalogFrameWriter::Write(const Job& job) {
    const Target targets[] = {{job.homeDir, "CCaptureVideo: motion detect save file open error (home)"},
                              {job.mirrorDir, "CCaptureVideo: motion detect save file open error (mirror)"}};
    bool ok = true;
    std::vector<std::uint8_t> jpeg;
    for (const RingFrame& frame : job.frames) {
        // A frame without a bitmap is skipped and is not counted as a failure.
        if (!frame.bitmap) continue;
        // An encoding failure fails the job, but the remaining frames are still written.
        if (CDiv::BmpToJpeg(frame.bitmap.Data(), frame.bitmap.FileSize(), jpeg) != 0) {
            ok = false;
            continue;
        }
        // &= keeps a failure, but the other directory and the later frames are still tried.
        for (const Target& target : targets)
            if (!target.directory.empty()) ok &= AppendTo(target, job.cameraName, frame, jpeg);
    }
    return ok;
}

void CAnalogFrameWriter::FollowRecordingError(const Job& job, bool failed) {
    // Only bit 0 is set or cleared here. Failure sets it only when the error is 0, and the first
    // success after that clears it: 1 becomes 0, with the restored event.
    const int error = m_slot.recordingError.load(std::memory_order_relaxed);
    int kind = -1;
    if (error == 0 && failed) {
        m_slot.recordingError.store(1, std::memory_order_relaxed);
        kind = kEventRecordingError;
    } else if (error != 0 && !failed) {
        m_slot.recordingError.store(error & ~1, std::memory_order_relaxed);
        kind = kEventRecordingRestored;
    }
    if (kind >= 0) CameraEvents::Execute(kind, job.eventFlag, 1, job.cameraName, "", job.deviceLabel, nullptr, 0);
}
