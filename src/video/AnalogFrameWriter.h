#pragma once
// The recording writer of one analog camera: encodes ring frames to JPEG and appends
// them to the hourly recording files of the camera's home and mirror directories, on a
// thread of its own so that a burst of motion frames never holds up the window.
//
// Jobs are written in the order submitted. Each frame goes into the file of the hour it
// was grabbed in, under the file's lock that every writer shares (RecordFile), with the
// header stamps and time word of its grab and option word 0. After each job the slot's
// recording error follows the result: the first failure raises event 4, the first
// success after failures event 3. Open failures are logged once per directory
// (SaveErrorMarks) until an open there succeeds.

#include "video/RingFrame.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CAMSLOT;

class CAnalogFrameWriter {
public:
    struct Job {
        std::vector<RingFrame> frames;  // oldest first
        std::string cameraName;
        std::string homeDir;            // empty = none
        std::string mirrorDir;
        std::string deviceLabel;        // the events' camera text
        int eventFlag = 0;
    };

    // slot: the camera's connection slot, whose recording error the writer keeps.
    // maxQueuedFrames: frames that may wait; the frames of a job beyond them are dropped
    // and count as a failed write.
    CAnalogFrameWriter(CAMSLOT& slot, std::size_t maxQueuedFrames);
    ~CAnalogFrameWriter();
    CAnalogFrameWriter(const CAnalogFrameWriter&) = delete;
    CAnalogFrameWriter& operator=(const CAnalogFrameWriter&) = delete;

    // Returns at once.
    void Submit(Job job);
    // Writes what waits and ends the thread; later jobs are dropped.
    void Finish();
    // Waits until every job submitted so far has been written; false on timeout.
    bool WaitIdle(std::chrono::milliseconds timeout);

    // Writes one job now on the calling thread: true when every frame reached every
    // directory set.
    static bool Write(const Job& job);

private:
    struct Queued {
        Job job;
        bool dropped = false;
    };
    void Run();
    void FollowRecordingError(const Job& job, bool failed);

    CAMSLOT& m_slot;
    const std::size_t m_maxQueued;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Queued> m_queue;
    std::size_t m_queuedFrames = 0;
    bool m_busy = false;
    bool m_finishing = false;
    std::thread m_thread;
};
