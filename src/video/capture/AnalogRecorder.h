#pragma once
// What an analog camera's capture reader does on each tick of its frame timer (every
// 1000 / record rate ms): within the camera's weekly schedule it copies the newest
// frame into a ring of bitmap frames that keep their grab time, stamps the date and
// time strip into it when INTIME is set, and records it (continuous mode) or compares it
// with the frame before and records the ring and the post-event frames around a
// motion (motion mode), raising the motion event. Recording goes through the camera's
// CAnalogFrameWriter, which writes off the user-interface thread.
//
// Ring: with n = record rate x pre-event seconds, entries 0 .. n are in use, the current
// frame and the n before it, or 0 and 1 when n is 0 (MotionRing), so that a motion
// recording holds the n frames grabbed before its triggering one, as a network camera's
// does. The recorder keeps the frames it compares decoded (the newest and its
// reference); an older frame goes to the writer, which keeps it compressed as the JPEG
// it records, so the ring's memory is that of n JPEG pictures and two bitmaps.
// User-interface thread only.

#include "platform/Clock.h"
#include "video/capture/AnalogFrameWriter.h"
#include "video/motion/MotionDetect.h"
#include "video/picture/BitmapImage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAMSLOT;

// A frame as the capture pipeline holds it: 24-bit blue-green-red rows, top row first.
struct CapturedFrame {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

class CAnalogRecorder {
public:
    static constexpr int kLiveIdle = 0;
    static constexpr int kLiveMotion = 1;
    static constexpr int kLiveRecorded = 3;

    struct Setup {
        int recordMode = 0;  // 1 continuous, 2 on motion
        int recordRate = 0;
        int preSeconds = 0;
        int postSeconds = 0;
        int sensitivity = 0;
        std::string homeDir;
        std::string mirrorDir;
        std::string deviceLabel;  // "%s_%d" of device name and input, the events' camera text
        std::shared_ptr<std::atomic<int>> recordCounter;
    };

    enum class TickResult { Grabbed, Skipped, OutOfMemory };

    CAnalogRecorder(CAMSLOT& slot, const Setup& setup, CAnalogFrameWriter& writer);

    // One tick. frame is nullptr when the pipeline has no frame newer than the last
    // tick's: then nothing is grabbed, recorded or compared. Skipped also outside the
    // schedule; OutOfMemory when no ring frame could be had (the caller stops the timer).
    TickResult OnTimer(const CapturedFrame* frame);

    // "initialize..." or the change value ("%d%%") of the last comparison; empty before.
    const std::string& OverlayText() const { return m_overlay; }

    int RingEntries() const;
    int RingIndex() const { return m_ringIndex; }
    int PostCountdown() const { return m_postCountdown; }
    // Frames a writer may hold back for this camera before it drops them.
    static std::size_t WriterQueueLimit(const Setup& setup);

private:
    struct Entry {
        BitmapImage bitmap;  // while the frame is compared; else the writer holds it
        LocalTime taken;
        bool held = false;   // the entry holds a frame
    };

    void SetLiveState(int state);
    bool Grab(Entry& entry, const CapturedFrame& frame);
    bool Records() const { return !m_setup.homeDir.empty() || !m_setup.mirrorDir.empty(); }
    // An entry's frame that is no longer compared goes to the writer to be kept compressed.
    void Compress(int entry);
    // Hands the due frames of the ring to the writer (the entry at the ring index when
    // n is 0; else all n + 1, oldest first); the entries are empty afterwards.
    void SaveMotionFrames();
    void CountRecorded();

    CAMSLOT& m_slot;
    const Setup m_setup;
    CAnalogFrameWriter& m_writer;
    int m_n = 0;
    std::vector<Entry> m_ring;
    int m_ringIndex = 0;
    int m_postCountdown = 0;
    CMotionDetect m_detector;
    std::string m_overlay;
};
