#pragma once
// The capture reader of one connected analog or USB camera: a GStreamer pipeline from
// the camera's capture device (through the backend of video/capture/CaptureDevices.h) into an
// appsink that keeps the newest frame. Every frame is shown in the camera's screen as
// network pictures are (scaled down to cover the tile, no picture while the grid changes
// page or the screen is out of sight); when the camera records, a frame timer of
// 1000 / record rate ms runs its CAnalogRecorder on the newest frame.
//
// The device is found one of two ways, each a "graph set": set A (Card) takes the first
// capture card of the camera's device name with at least input analog inputs and
// selects that input; set B (ByName) takes the input-th device of that name. The bar
// tries A, then B. Starting one closes the other.
//
// Threads: Init, Start, StartInBackground, Stop and OnTimer run on the user-interface
// thread; GStreamer's streaming thread hands frames over and draws into the screen.
// StartInBackground opens the device (set A, else set B) on a thread of its own, since
// a device can take seconds to open, and hands the running pipeline to the reader on the
// user-interface thread. Stop ends the pipeline (and with it that thread) and retires the
// writer, which writes the frames still waiting on its own threads
// (CAnalogFrameWriter::EndRetired joins it at exit); a start still running is left to
// end by itself, its pipeline closed there and nothing drawn (EndStarts joins it at exit).

#include "video/capture/AnalogFrameWriter.h"
#include "video/capture/AnalogRecorder.h"
#include "video/capture/CaptureDevices.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _GstElement GstElement;

struct CaptureFeed;

class CCaptureVideo {
public:
    enum class GraphSet { Card = 0, ByName = 1 };

    struct StartArgs {
        std::string deviceName;  // CP932
        int input = 0;
        int slot = 0;
        int displayRate = 0;
        int frameSize = 0;  // the record's resolution index
        // Record mode, rates, motion settings, folders and counter; the device label
        // is the reader's.
        CAnalogRecorder::Setup recording;
    };

    // How a start in the background ended.
    struct StartOutcome {
        bool running = false;
        GraphSet set = GraphSet::Card;  // the set that runs
        bool cardFailed = false;        // set A was tried and failed
    };
    using StartDone = std::function<void(const StartOutcome&)>;

    // Starts the frame timer with a period in ms, or stops it with 0.
    using TimerControl = std::function<void(int periodMs)>;

    struct Size {
        int width = 0;
        int height = 0;
    };
    // 0 640 x 480, 2 160 x 120, any other value 320 x 240.
    static Size FrameSize(int frameSize);

    CCaptureVideo();
    ~CCaptureVideo();
    CCaptureVideo(const CCaptureVideo&) = delete;
    CCaptureVideo& operator=(const CCaptureVideo&) = delete;

    // screen: the live screen that shows the camera (kNoScreen for none). Returns 0.
    int Init(int screen, TimerControl timer);
    // Opens the set on this thread: 0 running, 1 failed (the reason is in the
    // application log).
    int Start(GraphSet set, const StartArgs& args);
    // Opens set A, else set B, on a start thread and returns at once; done runs on the
    // user-interface thread (posted through UserNotices) once the pipeline runs or both
    // sets failed, unless Stop came first. Frames are shown as soon as they come.
    void StartInBackground(const StartArgs& args, StartDone done);
    bool Starting() const { return m_start != nullptr; }
    // Ends the pipeline and the timer, frees the ring, gives the screen no picture and
    // leaves what waits to the retired writer; a start in the background is dropped.
    // Any number of times; never waits for the disk or for a device that is opening.
    void Stop();
    // One tick of the frame timer.
    void OnTimer();

    bool Running() const { return m_pipeline != nullptr; }
    GraphSet SetInUse() const { return m_set; }
    int TimerPeriod() const { return m_timerPeriod; }
    // Frames the pipeline has delivered so far.
    std::uint64_t FramesDelivered() const;
    const CAnalogRecorder* Recorder() const { return m_recorder.get(); }
    // Waits until the recordings handed over so far are written (tests).
    bool WaitWritten(std::chrono::milliseconds timeout);

    // Joins the start threads, each once its device has answered (at exit, after every
    // reader stopped); one whose device has not answered by the deadline is left
    // running (StartThreads counts it). Returns how many were joined.
    static int EndStarts(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    // Start threads not yet joined (tests).
    static int StartThreads();

private:
    struct StartJob;
    void Begin(const StartArgs& args);
    void FinishStart(StartJob& job);
    void Adopt(GstElement* pipeline, GraphSet set);
    void SetTimer(int periodMs);

    int m_screen = -1;
    TimerControl m_timer;
    int m_timerPeriod = 0;
    GraphSet m_set = GraphSet::Card;
    StartArgs m_args;

    GstElement* m_pipeline = nullptr;
    std::shared_ptr<CaptureFeed> m_feed;  // shared with the pipeline's callbacks
    std::shared_ptr<StartJob> m_start;    // the start in the background, if any
    std::unique_ptr<CAnalogFrameWriter> m_writer;
    std::unique_ptr<CAnalogRecorder> m_recorder;
    std::uint64_t m_ticked = 0;  // the number of the last sample a tick used
};
