#pragma once
// The recording writer of one analog camera, on two threads of its own so that neither
// the encoding nor the disk ever holds up the window:
//
// - The encoder keeps the camera's ring frames compressed: Keep hands it a grabbed
//   frame for a ring entry, which it encodes to JPEG at JPEGQUA (the picture that the
//   recording files get) and holds in place of the bitmap. So a ring of any length
//   holds compressed pictures; the recorder keeps only the frames it still compares.
// - Submit asks for the frames held at some entries to be written, in that order; the
//   encoder hands them to the disk thread, which appends each to the file of the hour
//   it was grabbed in, under the file's lock that every writer shares (RecordFile), with
//   the header stamps and time word of its grab and option word 0.
//
// After each write the recording error follows the result: the first failure raises
// event 4, the first success after failures event 3. Open and write failures are logged
// once per camera and directory (SaveErrorMarks) until a write there succeeds. Frames that
// wait for their encode beyond kMaxBytesToEncode, or for the disk beyond the queue limit,
// are dropped and count as a failed write.
//
// A writer whose camera is disconnected is retired: it writes what waits on its own
// threads and is joined later (EndRetired at exit), so a stop never waits for the disk.

#include "platform/Clock.h"
#include "video/picture/BitmapImage.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CAMSLOT;

class CAnalogFrameWriter {
public:
    // Bitmaps that may wait for their encode; beyond it a frame is dropped.
    static constexpr std::size_t kMaxBytesToEncode = 64u << 20;

    // A write: the frames held at these ring entries, oldest first. The entries hold
    // no frame afterwards.
    struct Job {
        std::vector<int> entries;
        std::string cameraName;
        std::string homeDir;      // empty = none
        std::string mirrorDir;
        std::string deviceLabel;  // the events' camera text
        int eventFlag = 0;
    };

    // slot: the camera's connection slot, whose recording error the writer keeps while
    // the camera is connected. maxQueuedFrames: encoded frames that may wait for the disk.
    CAnalogFrameWriter(CAMSLOT& slot, std::size_t maxQueuedFrames);
    // Writes what waits and ends the threads.
    ~CAnalogFrameWriter();
    CAnalogFrameWriter(const CAnalogFrameWriter&) = delete;
    CAnalogFrameWriter& operator=(const CAnalogFrameWriter&) = delete;

    // Both return at once.
    void Keep(int entry, BitmapImage bitmap, const LocalTime& taken);
    void Submit(Job job);
    // Waits until everything handed over so far has been written; false on timeout.
    bool WaitIdle(std::chrono::milliseconds timeout);

    // Takes over a writer whose camera has gone: it no longer touches the slot, writes
    // what waits and ends; finished writers are joined by the next Retire or EndRetired.
    static void Retire(std::unique_ptr<CAnalogFrameWriter> writer);
    // Waits up to wait for the retired writers to write what waits; then drops what is
    // still queued, joins each once it has ended and logs the frames dropped; returns
    // how many. None waits past the deadline: a writer whose disk has not answered by
    // then is left running, retired (RetiredStillRunning). Exit and tests.
    static int EndRetired(std::chrono::milliseconds wait,
                          std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    // Retired writers whose threads have not ended.
    static int RetiredStillRunning();

private:
    struct Kept {
        std::vector<std::uint8_t> jpeg;  // empty: no frame
        LocalTime taken;
    };
    struct Command {
        enum class Kind { Keep, Forget, Write } kind = Kind::Keep;
        int entry = 0;
        BitmapImage bitmap;
        LocalTime taken;
        Job job;
    };
    struct Encoded {
        std::vector<Kept> frames;
        Job job;
        bool failed = false;  // a frame was missing or could not be encoded
    };

    void RunEncoder();
    void RunDisk();
    void Encode(Command& command);
    void HandOver(Encoded encoded);
    bool WriteFrames(const Encoded& encoded);
    void FollowRecordingError(const Job& job, bool failed);
    bool Done();
    void Abandon();
    void Detach();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    CAMSLOT* m_slot;          // nullptr once retired
    int m_ownError = 0;       // the recording error after that
    const std::size_t m_maxQueued;
    std::deque<Command> m_commands;
    std::size_t m_bytesToEncode = 0;
    std::deque<Encoded> m_disk;
    std::size_t m_framesForDisk = 0;
    bool m_encoding = false;  // the encoder works on a command
    bool m_writing = false;   // the disk thread works on a write
    bool m_finishing = false;
    bool m_abandoned = false;
    bool m_encoderDone = false;
    bool m_diskDone = false;
    int m_dropped = 0;        // frames dropped by Abandon
    std::vector<Kept> m_ring;  // the encoder's own, by ring entry
    std::thread m_encoder;
    std::thread m_diskThread;
};
